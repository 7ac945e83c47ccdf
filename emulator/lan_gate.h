#pragma once
// A Tremol on its LAN or Wi-Fi interface. A connection first sends the LAN password, when the device
// has one, as a line of ASCII ended by 0Ah; frames before it are not acted on. The readiness ping 09h
// (between requests) is answered with one byte: 40h ready, 50h waiting for the password, 70h wrong
// password; a second connection while one is open gets 60h, busy with another connection. The
// journal shows what a connection was refused for; a ping answered "ready" is not journaled.
#include <functional>
#include <string>
#include <string_view>

namespace emulator {

class TLanGate {
public:
  using TJournal = std::function<void(const std::string& line)>;

  // parPassword empty: the device asks for none.
  TLanGate(std::string parPassword, TJournal parJournal);

  // A new connection: the password is asked again.
  void Reset();
  // Takes what the connection sent: the password line and the pings stay here, their answers go
  // into parAnswer; the rest is for the device. parDeviceIdle: the device holds no part of a
  // request, so a 09h is a ping rather than a byte of a frame.
  std::string Take(std::string_view parBytes, bool parDeviceIdle, std::string& parAnswer);
  // The answer to what another connection sends while one is open.
  static std::string AnswerOther(std::string_view parBytes);

private:
  enum class TState { AwaitPassword, Open, WrongPassword };
  std::string mPassword;
  TJournal mJournal;
  TState mState = TState::Open;
  std::string mLine;  // the password line so far
};

}  // namespace emulator
