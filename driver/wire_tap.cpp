/*
 * Builds the wire trace entries of one line. Each attempt is collected in mPending, from
 * BeginRequest through Sent and Received, and written as one block when Judged gives the outcome.
 * FlushBrokenOff writes it instead when the next request begins or the tap is destroyed first.
 * Bytes sent or received outside an attempt are written at once. Each entry is stamped with local
 * time and the line name and rendered as hex plus decoded text, with fields equal to a secret
 * masked; within an attempt, the bytes after the masked data are masked too.
 */
#include "driver/wire_tap.h"

#include <algorithm>
#include <cstdio>

#include "model/fp_util.h"
#include "platform/code_page.h"

namespace driver {

namespace {

constexpr const char* kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                           "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                           "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                           "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

// Field boundaries for masking: any control byte, a comma or a semicolon.
bool IsSeparator(std::uint8_t parByte) { return parByte < 0x20 || parByte == ',' || parByte == ';'; }

// Status texts come one per line; the trace keeps an entry on one line.
std::string OneLine(const std::string& parText) {
  std::string out;
  for (const char c : parText) {
    if (c == '\r') continue;
    if (c == '\n') {
      // A break after a blank, or at the start, adds nothing; trailing separators are trimmed
      // below, so "Ready\r\nPaper low\r\n" becomes "Ready;Paper low".
      if (!out.empty() && out.back() != ' ') out += ';';
      continue;
    }
    out += c;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ';')) out.pop_back();
  while (!out.empty() && out.front() == ' ') out.erase(out.begin());
  return out;
}

}  // namespace

TWireTap::TWireTap(support::ITrace& parTrace, const platform::IClock& parClock, std::string parLine,
                   const std::vector<std::string>& parSecrets)
    : mTrace(parTrace), mClock(parClock), mLine(std::move(parLine)), mSecrets(parSecrets) {}

std::string TWireTap::Stamp() const {
  const platform::TLocalTime t = mClock.LocalNow();
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second, t.Millisecond);
  // The stamp ends in a blank, so the line name and the entry follow with single spaces.
  return stamp + mLine + " ";
}

void TWireTap::WriteNow(const std::string& parLine) { mTrace.Write(parLine); }

std::vector<bool> TWireTap::HiddenFields(const std::vector<std::uint8_t>& parBytes,
                                         const std::vector<std::string>& parSecrets) {
  std::vector<bool> hidden(parBytes.size(), false);
  std::size_t start = 0;
  // The loop runs one step past the end so that the last field, which has no separator after it,
  // is checked too. The range [start, i) never includes the separator itself.
  for (std::size_t i = 0; i <= parBytes.size(); ++i) {
    if (i < parBytes.size() && !IsSeparator(parBytes[i])) continue;
    // A family may pad the password to its field's width (Tremol pads with blanks).
    std::string field(parBytes.begin() + static_cast<std::ptrdiff_t>(start),
                      parBytes.begin() + static_cast<std::ptrdiff_t>(i));
    // Blanks are trimmed only for the comparison; the whole padded field is hidden. With secret
    // "1234", a field "  1234" hides all six bytes. An all-blank field trims to empty, and empty
    // secrets are skipped.
    field.erase(0, field.find_first_not_of(' '));
    field.erase(field.find_last_not_of(' ') + 1);
    for (const std::string& secret : parSecrets)
      if (!secret.empty() && field == secret) std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(start),
                                                        hidden.begin() + static_cast<std::ptrdiff_t>(i), true);
    start = i + 1;
  }
  return hidden;
}

std::string TWireTap::Render(const std::vector<std::uint8_t>& parBytes, const std::vector<bool>& parHidden) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex, text, ansi;
  hex.reserve(parBytes.size() * 3);
  // Printable bytes are gathered into runs and decoded together; a control or hidden byte flushes
  // the run first, so the text keeps the byte order.
  auto flushAnsi = [&] {
    if (!ansi.empty()) text += platform::AnsiToUtf8(ansi);
    ansi.clear();
  };
  for (std::size_t i = 0; i < parBytes.size(); ++i) {
    const std::uint8_t byte = parBytes[i];
    if (!hex.empty()) hex += ' ';
    // A hidden byte shows as "**" in hex and as one "*" in text, so its length stays visible but
    // its value does not.
    if (parHidden[i]) {
      hex += "**";
      flushAnsi();
      text += '*';
      continue;
    }
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0x0F];
    // Bytes 02 41 03 render as "02 41 03 | <STX>A<ETX>".
    if (byte < 0x20 || byte == 0x7F) {
      flushAnsi();
      text += '<';
      text += byte == 0x7F ? "DEL" : kControlNames[byte];
      text += '>';
    } else {
      ansi += static_cast<char>(byte);
    }
  }
  flushAnsi();
  return hex + " | " + text;
}

TWireTap::~TWireTap() { FlushBrokenOff(); }

// An attempt the line broke off (an error left the exchange) still shows what went out.
void TWireTap::FlushBrokenOff() {
  // If no attempt is under way, or nothing of it was sent, nothing is written. Otherwise the
  // collected lines, any received bytes and a broken-off line go out, and the state is reset so a
  // later Judged ignores the attempt.
  if (!mInRequest || mPending.empty()) return;
  if (!mInbound.empty())
    mPending += Stamp() + "< | " + Render(mInbound, HiddenFields(mInbound, mSecrets)) + "\r\n";
  WriteNow(mPending + Stamp() + "= broken off: the line failed\r\n");
  mPending.clear();
  mInbound.clear();
  mInRequest = false;
}

void TWireTap::BeginRequest(std::uint8_t parCommand, int parSequenceByte, const std::string& parData,
                            int parAttempt) {
  // An attempt that was never judged is written before the new one replaces its state.
  FlushBrokenOff();
  char header[48];
  // Only the low byte of the sequence is shown; attempt 3 gets the suffix "resend 2".
  std::snprintf(header, sizeof header, "> %02Xh seq %02Xh", parCommand, static_cast<unsigned>(parSequenceByte & 0xFF));
  mHeader = header;
  if (parAttempt > 1) mHeader += " resend " + std::to_string(parAttempt - 1);
  mData = parData;
  mInRequest = true;
  mPending.clear();
  mInbound.clear();
  mSentAt = mLastByteAt = mClock.MonotonicMs();
}

void TWireTap::Sent(const std::uint8_t* parBytes, std::size_t parCount) {
  const std::vector<std::uint8_t> bytes(parBytes, parBytes + parCount);
  std::vector<bool> hidden = HiddenFields(bytes, mSecrets);
  // Without a located data field, tail is one past the last hidden byte: hidden 3..6 gives tail 7.
  std::size_t tail = 0;  // where the bytes after the data (the checksum) start
  if (std::find(hidden.begin(), hidden.end(), true) != hidden.end())
    tail = static_cast<std::size_t>(std::find(hidden.rbegin(), hidden.rend(), true).base() - hidden.begin());
  if (mInRequest && !mData.empty()) {
    // The data field is read as fields from its own start, not from the frame bytes before it.
    const auto at = std::search(bytes.begin(), bytes.end(), mData.begin(), mData.end(),
                                [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
    if (at != bytes.end()) {
      const auto from = static_cast<std::size_t>(at - bytes.begin());
      const std::vector<bool> inData =
          HiddenFields(std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(mData.size())), mSecrets);
      std::fill(hidden.begin(), hidden.end(), false);
      std::copy(inData.begin(), inData.end(), hidden.begin() + static_cast<std::ptrdiff_t>(from));
      tail = from + mData.size();
    }
  }
  if (std::find(hidden.begin(), hidden.end(), true) != hidden.end() && mInRequest) {
    // The checksum after the data would let a short password be found by trying: hidden too, up to
    // the frame's last byte.
    for (std::size_t i = tail; i + 1 < hidden.size(); ++i) hidden[i] = true;
  }
  const std::string line = Stamp() + (mInRequest ? mHeader : std::string(">")) + " | " + Render(bytes, hidden) + "\r\n";
  // The times restart at each write, so the reply delay counts from the last write.
  mSentAt = mLastByteAt = mClock.MonotonicMs();
  if (mInRequest)
    mPending += line;
  else
    WriteNow(line);
}

void TWireTap::Received(const std::uint8_t* parBytes, std::size_t parCount) {
  if (!mInRequest) {
    const std::vector<std::uint8_t> bytes(parBytes, parBytes + parCount);
    WriteNow(Stamp() + "< | " + Render(bytes, HiddenFields(bytes, mSecrets)) + "\r\n");
    return;
  }
  // Within an attempt the received bytes pile up and are shown as one line at judgement;
  // mLastByteAt marks the latest arrival.
  mInbound.insert(mInbound.end(), parBytes, parBytes + parCount);
  mLastByteAt = mClock.MonotonicMs();
}

void TWireTap::Judged(const model::TFpResult& parResult, bool parOlderReply, std::uint8_t parWaitByte) {
  if (!mInRequest) return;
  std::string outcome = "= " + model::TFpUtil::EnumToStr(parResult.ResultType);
  if (parOlderReply) outcome += " answers an earlier request";
  // A reply to an earlier request gets no result text, since that text belongs to the earlier
  // request.
  if (!parResult.ResultText.empty() && !parOlderReply) outcome += ": " + OneLine(parResult.ResultText);
  // Wait bytes are counted over every byte received in the attempt.
  const auto waits = std::count(mInbound.begin(), mInbound.end(), parWaitByte);
  if (!mInbound.empty()) {
    mPending += Stamp() + "< " + std::to_string(mLastByteAt - mSentAt) + " ms | " +
                Render(mInbound, HiddenFields(mInbound, mSecrets)) + "\r\n";
    if (waits > 0) outcome += "; wait bytes " + std::to_string(waits);
    outcome += "; device took " + std::to_string(mLastByteAt - mSentAt) + " ms";
  } else {
    // With nothing received, the time runs from the last write up to now.
    outcome += "; time-out: nothing came in " + std::to_string(mClock.MonotonicMs() - mSentAt) + " ms";
  }
  const std::string flags = OneLine(parResult.StatusText);
  if (!parResult.StatusCode.empty()) outcome += "; status bytes " + parResult.StatusCode;
  if (!flags.empty()) outcome += "; flags: " + flags;
  mPending += Stamp() + outcome + "\r\n";
  WriteNow(mPending);
  // The state is cleared after writing, so neither the next BeginRequest nor the destructor writes
  // this attempt again as broken off.
  mPending.clear();
  mInbound.clear();
  mInRequest = false;
}

}  // namespace driver
