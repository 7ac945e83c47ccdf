// Driver base: configuration and the serial/TCP transport.
#include <exception>

#include "driver/fp_basic.h"

#include <algorithm>

#include "driver/wire_tap.h"
#include "platform/code_page.h"
#include "model/errors.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace driver {

namespace {

// Connect timeout given to TcpTransport by Init(address, port); kTcpReadWaitMs is the wait Read
// uses on a TCP line, while a serial Read waits 0 ms.
constexpr int kTcpConnectTimeoutMs = 1000;
constexpr int kTcpReadWaitMs = 100;

}  // namespace

// Builds a transport that owns the port CreatePort opens; name and baud are kept so NotOpenText,
// Tap and NoteLineEcho can name the line.
void TFpBasic::InitSerial(const std::string& parComPort, int parBaudRate) {
  mIsIpComm = false;
  mComPort = parComPort;
  mComBaudRate = parBaudRate;
  mTransport = OwnedSerialTransport(CreatePort(mComPort, mComBaudRate));
}

// The caller keeps the port (LentSerialTransport). A null port leaves no transport, so OpenPort
// returns false and OpenTransport raises.
void TFpBasic::Init(platform::ISerialPort* parCom) {
  mIsIpComm = false;
  mTransport.reset();
  if (!parCom) return;
  mComPort = parCom->Name();
  mComBaudRate = parCom->Baud();
  mTransport = LentSerialTransport(*parCom);
}

void TFpBasic::Init(const std::string& parIpAddress, int parIpPort) {
  mIsIpComm = true;
  mIpAddress = parIpAddress;
  mIpPort = parIpPort;
  // Only the low 16 bits of the port are used, e.g. 65537 dials port 1; NotOpenText, Tap and
  // NoteLineEcho mask the same way, so their texts show the port dialled.
  mTransport = TcpTransport(mIpAddress, static_cast<std::uint16_t>(mIpPort & 0xFFFF), kTcpConnectTimeoutMs);
}

std::unique_ptr<platform::ISerialPort> TFpBasic::CreatePort(const std::string& parComPort, int parBaudRate) {
  return platform::CreateSerialPort(parComPort, parBaudRate);
}

// The old password is taken out of the trace secrets before the new one goes in, so a replaced
// password is no longer masked.
void TFpBasic::SetLanPassword(const std::string& parPassword, const std::string& parSettingName) {
  if (!mLanPassword.empty()) ForgetTraceSecret(mLanPassword);
  KeepOutOfTrace(parPassword);
  mLanPassword = parPassword;
  mLanPasswordSetting = parSettingName;
}

bool TFpBasic::OpenPort() {
  if (!mTransport) return false;
  // Cleared so a refusal from an earlier attempt does not make NotOpenText show that refusal's
  // bare message.
  mOpenRefused = false;
  try {
    mTransport->Open();
    mOpenError.clear();
    GreetLine();
    return true;
  } catch (const model::EConnectionRefused& e) {
    // A refused connection keeps its message as is: NotOpenText returns it without naming the
    // line.
    mTransport->Close();
    mOpenError = e.what();
    mOpenRefused = true;
    mContext->LogQuietly(mOpenError);
  } catch (const std::exception& e) {
    // The system's reason (no such device, not a serial line, in use, refused) is all a user has
    // to go on. A connection that broke while it was greeted is no line to send on.
    mTransport->Close();
    mOpenError = e.what();
    mContext->LogQuietly(mOpenError);
  } catch (...) {
    mOpenError.clear();
  }
  return false;
}

void TFpBasic::ClosePort() {
  if (mTransport) mTransport->Close();
}

bool TFpBasic::IsConnected() const { return mTransport && mTransport->IsOpen(); }

void TFpBasic::ClearBuffers() {
  if (IsConnected()) mTransport->Clear();
}

std::string TFpBasic::NotOpenText() const {
  // Otherwise the line is named and the reason appended, e.g. serial port COM3 with mOpenError "in
  // use" ends in " (in use)".
  if (mOpenRefused) return mOpenError;
  const std::string why = mOpenError.empty() ? std::string() : " (" + mOpenError + ")";
  if (mIsIpComm) return "Няма връзка с " + mIpAddress + ":" + std::to_string(mIpPort & 0xFFFF) + why;
  return "Серийният порт " + mComPort + " не може да бъде отворен" + why;
}

// Every Write and Read goes through here, so a line that is not open raises EInOutError with
// NotOpenText's message.
ITransport& TFpBasic::OpenTransport() {
  if (!IsConnected()) throw model::EInOutError(NotOpenText());
  return *mTransport;
}

void TFpBasic::KeepOutOfTrace(const std::string& parSecret) {
  // Stored after Utf8ToAnsi, the same form ForgetTraceSecret searches for; an empty secret is
  // never added.
  if (!parSecret.empty()) mTraceSecrets.push_back(platform::Utf8ToAnsi(parSecret));
}

void TFpBasic::ForgetTraceSecret(const std::string& parSecret) {
  // Only the first equal entry is removed, so a secret kept twice stays masked until it is
  // forgotten twice; each KeepOutOfTrace pairs with one ForgetTraceSecret, as TTraceSecret does.
  const auto at = std::find(mTraceSecrets.begin(), mTraceSecrets.end(), platform::Utf8ToAnsi(parSecret));
  if (at != mTraceSecrets.end()) mTraceSecrets.erase(at);
}

// Null while tracing is off; the tap is made on first use while tracing is on and then reused.
TWireTap* TFpBasic::Tap() {
  support::ITrace* trace = mContext->Trace();
  if (!trace || !trace->On()) return nullptr;
  if (!mTap) {
    const std::string line = mIsIpComm ? mIpAddress + ":" + std::to_string(mIpPort & 0xFFFF) : mComPort;
    mTap = std::make_unique<TWireTap>(*trace, mContext->Clock(), line, mTraceSecrets);
  }
  return mTap.get();
}

void TFpBasic::Write(const std::uint8_t* Buffer, std::size_t Count) {
  OpenTransport().Write(Buffer, Count);
  if (TWireTap* tap = Tap()) tap->Sent(Buffer, Count);
}

std::size_t TFpBasic::Read(std::uint8_t* Buffer, std::size_t Count) {
  // A TCP read waits a little for data, as the fixed timing was measured with.
  const std::size_t got = OpenTransport().Read(Buffer, Count, mIsIpComm ? kTcpReadWaitMs : 0);
  // Only bytes actually received are traced; a read of 0 bytes is not.
  if (got > 0)
    if (TWireTap* tap = Tap()) tap->Received(Buffer, got);
  return got;
}

std::size_t TFpBasic::ReadWait(std::uint8_t* Buffer, std::size_t Count, int parWaitMs) {
  const std::size_t got = OpenTransport().Read(Buffer, Count, parWaitMs);
  if (got > 0)
    if (TWireTap* tap = Tap()) tap->Received(Buffer, got);
  return got;
}

// Reads until data arrives or the monotonic deadline passes; a deadline already gone still gets
// one read with 0 wait, e.g. left = -5 gives ReadWait(..., 0) and returns its count.
std::size_t TFpBasic::ReadUntil(std::uint8_t* Buffer, std::size_t Count, std::int64_t parUntilMs) {
  for (;;) {
    const std::int64_t left = parUntilMs - mContext->Clock().MonotonicMs();
    const std::size_t got = ReadWait(Buffer, Count, left > 0 ? static_cast<int>(left) : 0);
    if (got > 0 || left <= 0) return got;
  }
}

// A moment already passed returns at once without pausing.
void TFpBasic::SleepUntil(std::int64_t parMomentMs) const {
  const std::int64_t left = parMomentMs - mContext->Clock().MonotonicMs();
  if (left > 0) Pause(static_cast<int>(left));
}

void TFpBasic::NoteLineEcho() const {
  const std::string line = mIsIpComm ? mIpAddress + ":" + std::to_string(mIpPort & 0xFFFF) : mComPort;
  mContext->LogQuietlyOnce("The line " + line + " echoes every request: the echo is dropped before the reply is read");
}

// True unless ExchangeTiming is "Fixed", compared ignoring case and surrounding spaces; an empty
// or other value means early completion.
bool TFpBasic::EarlyCompletion() const {
  return !model::IEquals(model::Trim(mContext->Setting("ExchangeTiming")), "Fixed");
}

}  // namespace driver
