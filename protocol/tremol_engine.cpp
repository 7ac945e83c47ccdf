// The Tremol engine: its control bytes and the reading of its replies.
#include "protocol/tremol_engine.h"

#include <algorithm>

#include "model/errors.h"
#include "model/fp_util.h"
#include "platform/code_page.h"

namespace protocol {

using model::TFpUtil;

namespace {

constexpr int kDefaultPauseMs = 20;

// The readiness ping of a device on the network and the high nibble of its answers.
constexpr std::uint8_t kPing = 0x09;
constexpr std::uint8_t kReady = 0x40;  // low bits: busy, paper out, head overheated, no display
constexpr std::uint8_t kBusyBit = 0x01;
constexpr std::uint8_t kAwaitsPassword = 0x50;
constexpr std::uint8_t kOtherConnection = 0x60;
constexpr std::uint8_t kWrongPassword = 0x70;
constexpr int kPingAnswerMs = 500;
// A busy device is asked again as often, and as far apart, as a reply of wait bytes is read again.
constexpr int kBusyPings = 5;
constexpr int kBusyPauseMs = 200;

}  // namespace

TFpTremolEngine::TFpTremolEngine(const support::TContext& parContext) : TFpExchangeEngine(parContext, TremolFraming()) {
  mMaxSequenceNo = 0x7F;  // sequence bytes 20h-9Fh
}

int TFpTremolEngine::SettingPauseMs(const char* key) const {
  return std::max(0, Context().SettingAsInt(key, kDefaultPauseMs));
}

TControlBytes TFpTremolEngine::ControlBytes() const {
  TControlBytes control = TFpExchangeEngine::ControlBytes();
  control.Ack = ControlByte(model::fprShortResponse);
  control.Data = ControlByte(model::fprLongResponse);
  return control;
}

// ---- a connection over the network ----

void TFpTremolEngine::GreetLine() {
  if (!IsIpComm()) return;
  if (!mLanPassword.empty()) {
    const std::string line = platform::Utf8ToAnsi(mLanPassword) + "\n";
    Write(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
  }
  const std::string device = "The device at " + mIpAddress + ":" + std::to_string(mIpPort & 0xFFFF);
  for (int ping = 1;; ++ping) {
    Write(&kPing, 1);
    std::uint8_t answer = 0;
    if (ReadUntil(&answer, 1, Context().Clock().MonotonicMs() + kPingAnswerMs) == 0) {
      // A device that does not know the ping is left to answer the requests themselves.
      Context().LogQuietly(device + " did not answer its readiness ping");
      return;
    }
    switch (answer & 0xF0) {
      case kReady:
        if ((answer & kBusyBit) == 0 || ping >= kBusyPings) return;
        Pause(kBusyPauseMs);
        continue;
      case kAwaitsPassword:
        throw model::EConnectionRefused(device + " waits for its LAN password: set " + mLanPasswordSetting +
                                        " in the settings");
      case kOtherConnection:
        throw model::EConnectionRefused(device + " is serving another connection: try again once it is free");
      case kWrongPassword:
        throw model::EConnectionRefused(device + " says the LAN password is wrong: check " + mLanPasswordSetting +
                                        " in the settings");
      default: return;  // not a readiness answer: the requests will tell
    }
  }
}

// ---- replies ----

void TFpTremolEngine::TakeReply(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                TFpResult& Result) {
  const bool isData = parBuffer[parStart] == ControlByte(model::fprLongResponse);
  ParseResponse(parBuffer, parStart, parCount, Result);
  if (isData) {
    Result.ResultType = model::fprOk;
    Result.ResultText = Result.ResponseRaw;
  }
}

void TFpTremolEngine::ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                    TFpResult& Result) {
  if (parCount <= parStart) return;
  const std::uint8_t* frame = parBuffer + parStart;
  const std::size_t r = parCount - parStart;
  if (frame[0] == ControlByte(model::fprShortResponse) && r >= 4) {
    DecodeAnswerStatus(frame[2], frame[3], Result);
  } else if (frame[0] == ControlByte(model::fprLongResponse)) {
    // A frame too short to hold a command byte carries no data (and is refused before it gets here).
    Result.ResponseRaw = r >= 7 ? platform::AnsiToUtf8(std::string(frame + 4, frame + r - 3)) : std::string();
  }
}

TStatusCharacter TFpTremolEngine::StatusCharacter(std::span<const TStatusCharacter> parRows,
                                                  std::uint8_t parCharacter) {
  const unsigned index = static_cast<unsigned>(parCharacter) - '0';
  return parCharacter >= '0' && index < parRows.size() ? parRows[index] : TStatusCharacter{"???"};
}

void TFpTremolEngine::DecodeAnswerStatus(std::uint8_t parStatusA, std::uint8_t parStatusB, TFpResult& Result) const {
  const TStatusCharacter state = StatusCharacter(mStateTexts, parStatusA);
  const TStatusCharacter outcome = StatusCharacter(mOutcomeTexts, parStatusB);
  const std::string text = std::string("(") + state.Text + ", " + outcome.Text + ")";
  Result.StatusCode = "(" + std::to_string(parStatusA) + ", " + std::to_string(parStatusB) + ") " +
                      TFpUtil::ByteToBinaryString(parStatusA) + " " + TFpUtil::ByteToBinaryString(parStatusB);
  Result.StatusText = text;
  if (parStatusA == '0' && parStatusB == '0') {
    Result.ResultType = model::fprOk;
    Result.ResultText.clear();
    Result.StatusMeaning = model::TStatusMeaning::None;
  } else {
    Result.ResultType = model::fprStatusError;
    Result.StatusErrors = text;
    // The outcome character says why this request failed; without one, the device's state does.
    Result.StatusMeaning = parStatusB != '0' ? outcome.Meaning : state.Meaning;
  }
  Result.FpIsBonOpen = parStatusA == '4';
}

}  // namespace protocol
