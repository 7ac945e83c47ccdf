/*
 * Decides whether a request may be served, from the address it comes from and the key it carries.
 * Allowed entries are parsed into 16-byte IPv6 forms, with IPv4 addresses mapped, and a peer
 * matches when its leading bits equal an entry's prefix. ClientRefusal checks in a fixed order: no
 * restriction or the local machine, then the allowed ranges, then the key. TClientGate keeps the
 * access in force as a shared pointer under a mutex, so it can be swapped while requests run, and
 * logs each refused peer at most once a minute.
 */
#include "app/serve/client_access.h"

#include <array>
#include <cstdint>

#include <boost/asio/ip/address.hpp>

#include "model/text.h"
#include "support/settings.h"

namespace serve {

namespace ip = boost::asio::ip;

namespace {

// The address as IPv6 bytes, IPv4 ones mapped, so that a listener on [::] that sees
// ::ffff:192.168.1.20 matches an entry written 192.168.1.20.
std::optional<std::array<unsigned char, 16>> Bytes(const std::string& parText) {
  boost::system::error_code ec;
  ip::address address = ip::make_address(parText, ec);
  if (ec) return std::nullopt;
  if (address.is_v4()) return ip::make_address_v6(ip::v4_mapped, address.to_v4()).to_bytes();
  return address.to_v6().to_bytes();
}

struct TRange {
  std::array<unsigned char, 16> Bytes{};
  int Bits = 128;  // of the mapped form
};

std::optional<TRange> ReadRange(const std::string& parEntry) {
  const std::size_t slash = parEntry.find('/');
  const std::string host = parEntry.substr(0, slash);
  const auto bytes = Bytes(host);
  if (!bytes) return std::nullopt;
  boost::system::error_code ec;
  // Bytes has already accepted host, so this second parse only tells whether a prefix length
  // counts IPv4 or IPv6 bits.
  const bool v4 = ip::make_address(host, ec).is_v4();
  TRange range{*bytes, 128};
  if (slash == std::string::npos) return range;
  const std::string bitsText = parEntry.substr(slash + 1);
  const auto bits = model::ParseInteger(bitsText);
  const int most = v4 ? 32 : 128;
  if (!bits || bitsText.find_first_not_of("0123456789") != std::string::npos || *bits < 0 || *bits > most)
    return std::nullopt;
  range.Bits = static_cast<int>(*bits) + (v4 ? 96 : 0);
  return range;
}

bool InRange(const std::array<unsigned char, 16>& parAddress, const TRange& parRange) {
  for (int bit = 0; bit < parRange.Bits; ++bit) {
    const unsigned char mask = static_cast<unsigned char>(0x80u >> (bit % 8));
    if ((parAddress[bit / 8] & mask) != (parRange.Bytes[bit / 8] & mask)) return false;
  }
  return true;
}

std::vector<std::string> SplitList(const std::string& parText) {
  std::vector<std::string> entries;
  std::string entry;
  // The trailing comma flushes the last entry. Runs of separators yield no empty entries.
  for (const char c : parText + ",") {
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
    } else {
      entry += c;
    }
  }
  return entries;
}

// Compared in a time that does not depend on where the texts differ.
bool SameKey(const std::string& parGiven, const std::string& parKey) {
  if (parKey.empty()) return false;
  // A length mismatch alone makes the keys differ. The loop reads the key modulo its size, so it
  // never reads past a shorter key, and the empty-key return above keeps that modulo from dividing
  // by zero.
  unsigned char difference = parGiven.size() == parKey.size() ? 0 : 1;
  for (std::size_t i = 0; i < parGiven.size(); ++i)
    difference |= static_cast<unsigned char>(parGiven[i] ^ parKey[i % parKey.size()]);
  return difference == 0;
}

std::string BearerToken(const std::string& parAuthorization) {
  const std::string value = model::Trim(parAuthorization);
  // The scheme matches in any case. A bare "Bearer" trims to six characters and gives no token.
  if (value.size() < 7 || !model::IEquals(value.substr(0, 7), "Bearer ")) return "";
  return model::Trim(value.substr(7));
}

}  // namespace

std::string ReadClientList(const std::string& parText, std::vector<std::string>& parEntries) {
  std::vector<std::string> entries = SplitList(parText);
  for (const std::string& entry : entries)
    if (!ReadRange(entry)) return "\"" + entry + "\" is no address or address range (as 192.168.1.20 or 192.168.1.0/28)";
  parEntries = std::move(entries);
  return "";
}

std::string CheckApiKey(const std::string& parKey) {
  for (const char c : parKey)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return "The key must not contain blanks or control characters";
  return "";
}

TClientAccess ClientAccessOf(const support::TPrgSettings& parSettings, std::vector<std::string>& parProblems) {
  TClientAccess access;
  // Unlike ReadClientList, a bad entry here drops only itself, so the remaining entries still
  // restrict access.
  for (const std::string& entry : SplitList(parSettings.Get("ServeAllowedClients"))) {
    if (ReadRange(entry))
      access.AllowedClients.push_back(entry);
    else
      parProblems.push_back("ServeAllowedClients: \"" + entry + "\" is no address or address range: left out");
  }
  access.ApiKey = model::Trim(parSettings.Get("ServeApiKey"));
  return access;
}

bool IsLoopbackAddress(const std::string& parAddress) {
  boost::system::error_code ec;
  const ip::address address = ip::make_address(parAddress, ec);
  return !ec && address.is_loopback();
}

bool IsLocalClient(const std::string& parPeer) {
  const auto bytes = Bytes(parPeer);
  return bytes && (*bytes == Bytes("127.0.0.1") || *bytes == Bytes("::1"));
}

std::optional<TRefusal> ClientRefusal(const TClientAccess& parAccess, const std::string& parPeer,
                                      const std::string& parAuthorization, const std::string& parApiKey) {
  // A local client passes even when its address is in no range and it sends no key.
  if (!parAccess.Restricted() || IsLocalClient(parPeer)) return std::nullopt;
  if (const auto bytes = Bytes(parPeer))
    for (const std::string& entry : parAccess.AllowedClients)
      if (const auto range = ReadRange(entry); range && InRange(*bytes, *range)) return std::nullopt;
  if (parAccess.ApiKey.empty())
    return TRefusal{403, "The address " + parPeer + " may not call the service (ServeAllowedClients)"};
  const std::string bearer = BearerToken(parAuthorization);
  // A bearer token takes precedence; the X-Api-Key header is read only when Authorization carries
  // none.
  const std::string given = bearer.empty() ? model::Trim(parApiKey) : bearer;
  if (!given.empty() && SameKey(given, parAccess.ApiKey)) return std::nullopt;
  // 401 when the key is missing or wrong; the 403 above applies only when no key is configured, so
  // a listed range is then the only way in.
  return TRefusal{401, given.empty() ? "The service needs its key: send Authorization: Bearer <key> or X-Api-Key: <key>"
                                     : "The key is wrong"};
}

TClientGate::TClientGate(TClientAccess parAccess, TLog parLog, TClock parClock)
    : mAccess(std::make_shared<const TClientAccess>(std::move(parAccess))),
      mLog(std::move(parLog)),
      mClock(parClock ? std::move(parClock) : TClock([] { return std::chrono::steady_clock::now(); })) {}

void TClientGate::Set(TClientAccess parAccess) {
  // The new access is built before locking, so the lock covers only the pointer swap. A Check in
  // progress keeps its own copy of the old pointer.
  auto access = std::make_shared<const TClientAccess>(std::move(parAccess));
  std::lock_guard lock(mGuard);
  mAccess = std::move(access);
}

TClientAccess TClientGate::Current() const {
  std::lock_guard lock(mGuard);
  return *mAccess;
}

std::optional<TRefusal> TClientGate::Check(const std::string& parPeer, const std::string& parAuthorization,
                                           const std::string& parApiKey) {
  std::shared_ptr<const TClientAccess> access;
  {
    std::lock_guard lock(mGuard);
    access = mAccess;
  }
  auto refusal = ClientRefusal(*access, parPeer, parAuthorization, parApiKey);
  if (!refusal || !mLog) return refusal;
  // The refusal is logged once per peer per minute. When the table exceeds 4096 peers, entries
  // older than a minute are dropped first. Logging happens after the lock is released.
  constexpr std::chrono::minutes kQuiet{1};
  const auto now = mClock();
  {
    std::lock_guard lock(mGuard);
    // Many addresses (a scan over IPv6) must not grow the table without end.
    if (mLogged.size() > 4096)
      std::erase_if(mLogged, [&](const auto& parEntry) { return now - parEntry.second >= kQuiet; });
    const auto at = mLogged.find(parPeer);
    if (at != mLogged.end() && now - at->second < kQuiet) return refusal;
    mLogged[parPeer] = now;
  }
  mLog("Refused a request from " + parPeer + " (" + std::to_string(refusal->Status) + "): " + refusal->Title);
  return refusal;
}

}  // namespace serve
