#pragma once
// Who may call the service at all, by the address a request comes from. A service that listens on
// the shop's network is reached by every device on it, the guest Wi-Fi included, and any of them
// could print a receipt or close the fiscal day. The tills are listed by address or range
// (ServeAllowedClients); a client whose address changes carries a key instead (ServeApiKey).
// With neither set every client is served, as before. 127.0.0.1 and ::1 are always served: the
// page on the till's own computer must not be locked out by a typo.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/serve/request_guard.h"

namespace support {
class TPrgSettings;
}

namespace serve {

struct TClientAccess {
  // As written: "192.168.1.20", "192.168.1.0/28", "fd00::/8"; each one ReadClientRange accepts.
  std::vector<std::string> AllowedClients;
  std::string ApiKey;  // empty: none
  bool Restricted() const { return !AllowedClients.empty() || !ApiKey.empty(); }
};

// Splits "192.168.1.20, 192.168.1.0/28" (commas, semicolons or blanks) and checks each entry;
// empty text when every one is an address or a range, otherwise which is not.
std::string ReadClientList(const std::string& parText, std::vector<std::string>& parEntries);
// Empty text when the key may be stored (no blanks, no control characters), otherwise why not.
std::string CheckApiKey(const std::string& parKey);

// From the settings; an entry that is no address or range is left out with a line in parProblems.
TClientAccess ClientAccessOf(const support::TPrgSettings& parSettings, std::vector<std::string>& parProblems);

// Whether only this computer can reach an address: 127.0.0.0/8 or ::1.
bool IsLoopbackAddress(const std::string& parAddress);

// Exactly 127.0.0.1 or ::1 (also as ::ffff:127.0.0.1): the till's own computer.
bool IsLocalClient(const std::string& parPeer);

// What a request from parPeer (an address as text) with these headers gets before anything of its
// body is read: none (served), 401 (a key is set and the request carries none or another) or 403.
// parAuthorization is the Authorization header, parApiKey the X-Api-Key header.
std::optional<TRefusal> ClientRefusal(const TClientAccess& parAccess, const std::string& parPeer,
                                      const std::string& parAuthorization, const std::string& parApiKey);

// The check as the HTTP server makes it on each request: the access in force (replaced whole
// while requests are served) and a log line for each refused address, at most once a minute per
// address, so that a client retrying in a loop cannot fill the log.
class TClientGate {
public:
  using TClock = std::function<std::chrono::steady_clock::time_point()>;
  using TLog = std::function<void(const std::string&)>;
  explicit TClientGate(TClientAccess parAccess, TLog parLog = {}, TClock parClock = {});

  void Set(TClientAccess parAccess);
  TClientAccess Current() const;
  std::optional<TRefusal> Check(const std::string& parPeer, const std::string& parAuthorization,
                                const std::string& parApiKey);

private:
  mutable std::mutex mGuard;
  std::shared_ptr<const TClientAccess> mAccess;  // guarded by mGuard
  TLog mLog;
  TClock mClock;
  std::map<std::string, std::chrono::steady_clock::time_point> mLogged;  // guarded by mGuard
};

}  // namespace serve
