/*
 * Filters a LAN connection's bytes before the device sees them. Until the password line matches,
 * pings get 50h or 70h and other bytes only build the line. Once open, pings sent while the device
 * is idle get 40h, and the first other byte hands the rest over. The state lasts across calls
 * until Reset, which each new connection needs.
 */
#include "emulator/lan_gate.h"

namespace emulator {

namespace {

constexpr char kPing = 0x09;
constexpr char kReady = 0x40;
constexpr char kAwaitsPassword = 0x50;
constexpr char kOtherConnection = 0x60;
constexpr char kWrongPassword = 0x70;
// A password line longer than this is not a password.
constexpr std::size_t kMaxLine = 64;

}  // namespace

TLanGate::TLanGate(std::string parPassword, TJournal parJournal)
    : mPassword(std::move(parPassword)), mJournal(std::move(parJournal)) {
  Reset();
}

void TLanGate::Reset() {
  mState = mPassword.empty() ? TState::Open : TState::AwaitPassword;
  mLine.clear();
}

std::string TLanGate::Take(std::string_view parBytes, bool parDeviceIdle, std::string& parAnswer) {
  auto note = [this](const std::string& line) {
    if (mJournal) mJournal(line);
  };
  for (std::size_t i = 0; i < parBytes.size(); ++i) {
    const char c = parBytes[i];
    if (mState == TState::Open) {
      // The first non-ping byte, or any byte while a request is partly held, returns everything
      // from here on unexamined, so later 09h bytes inside a frame stay data.
      if (c != kPing || !parDeviceIdle) return std::string(parBytes.substr(i));
      parAnswer += kReady;
      continue;
    }
    // A 09h counts as a ping only between lines; inside a partly sent password it becomes part of
    // the line.
    if (c == kPing && mLine.empty()) {
      const bool waits = mState == TState::AwaitPassword;
      parAnswer += waits ? kAwaitsPassword : kWrongPassword;
      note(waits ? "lan ping 50 password awaited" : "lan ping 70 wrong password");
      continue;
    }
    // A wrong password is final until Reset, though its pings are still answered 70h above.
    if (mState == TState::WrongPassword) continue;  // nothing more is acted on
    if (c == '\n') {
      const bool right = mLine == mPassword;
      mState = right ? TState::Open : TState::WrongPassword;
      if (!right) note("lan password wrong");
      mLine.clear();
      continue;
    }
    // Bytes past kMaxLine are dropped, so the comparison sees only the line's first 64 bytes.
    if (mLine.size() < kMaxLine) mLine += c;
  }
  return std::string();
}

std::string TLanGate::AnswerOther(std::string_view parBytes) {
  std::string answer;
  for (const char c : parBytes)
    if (c == kPing) answer += kOtherConnection;
  return answer;
}

}  // namespace emulator
