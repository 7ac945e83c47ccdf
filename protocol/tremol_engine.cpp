// The Tremol exchange: framing, the reply passes, resends and the judging of replies.
#include "protocol/tremol_engine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "model/errors.h"
#include "model/fp_util.h"
#include "driver/echo_filter.h"
#include "platform/code_page.h"
#include "protocol/exchange_texts.h"
#include "protocol/reply_class.h"

namespace protocol {

using model::TFpUtil;

namespace {

constexpr std::uint8_t kFrameEnd = 0x0A;
constexpr int kMaxAttempts = 5;
constexpr int kMaxIdleReads = 10;
constexpr int kReadPauseMs = 50;
constexpr int kWaitPauseMs = 200;
constexpr int kWaitPasses = 5;
constexpr int kResendPauseMs = 100;
constexpr int kDefaultPauseMs = 20;

}  // namespace

TFpTremolEngine::TFpTremolEngine(const support::TContext& parContext) : TFpSimple(parContext) {
  mMaxSequenceNo = 0x7F;  // sequence bytes 20h-9Fh
}

int TFpTremolEngine::SettingPauseMs(const char* key) const {
  return std::max(0, Context().SettingAsInt(key, kDefaultPauseMs));
}

// ---- framing ----

std::array<std::uint8_t, 2> TFpTremolEngine::CalcChecksum(const std::uint8_t* parBytes, std::size_t parCount) {
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < parCount; ++i) x ^= parBytes[i];
  return {static_cast<std::uint8_t>(0x30 + (x >> 4)), static_cast<std::uint8_t>(0x30 + (x & 0x0F))};
}

std::size_t TFpTremolEngine::BuildFrame(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                        const std::string& parData) {
  const std::size_t n = parData.size();
  if (n > kMaxRequestData) throw model::ERuvexError(RequestTooLongText(n, kMaxRequestData));
  std::fill(parBuffer, parBuffer + kFrameBufferSize, 0);
  parBuffer[0] = 0x02;
  parBuffer[1] = static_cast<std::uint8_t>(0x20 + 3 + n);
  parBuffer[2] = static_cast<std::uint8_t>(0x20 + parSequenceNo);
  parBuffer[3] = parCommand;
  std::memcpy(parBuffer + 4, parData.data(), n);
  const auto checksum = CalcChecksum(parBuffer + 1, 3 + n);
  parBuffer[4 + n] = checksum[0];
  parBuffer[5 + n] = checksum[1];
  parBuffer[6 + n] = kFrameEnd;
  return n + 7;
}

std::uint8_t TFpTremolEngine::ResultByte(model::TFpResultType parType) const {
  return static_cast<std::uint8_t>(mResultTable.GetVendorCode(parType).AsInteger() & 0xFF);
}

TReplyClass TFpTremolEngine::Classify(const std::uint8_t* parBuffer, std::size_t parCount) const {
  return ClassifyReply(parBuffer, parCount, ResultByte(model::fprWait), ResultByte(model::fprCommandError));
}

// ---- the exchange ----

void TFpTremolEngine::SendCommand(std::uint8_t parCommand, const std::string& parData, TFpResult& Result,
                                  bool parFast) {
  TFpBasic::SendCommand(parCommand, parData, Result, parFast);
  const std::string data = platform::Utf8ToAnsi(parData);
  if (data.size() > kMaxRequestData) {
    Result.ResultType = model::fprError;
    Result.ResultText = RequestTooLongText(data.size(), kMaxRequestData);
    return;
  }
  Pause(SettingPauseMs("SleepBeforeCommand"));
  NextSequenceNo();
  std::array<std::uint8_t, kFrameBufferSize> frame{};
  std::size_t length = BuildFrame(frame.data(), mSequenceNo, parCommand, data);
  bool renumbered = false;
  const bool early = EarlyCompletion();

  // A resend repeats the frame unchanged: the device recognises the sequence byte and answers once.
  for (int attempt = 1;; ++attempt) {
    ClearBuffers();
    Write(frame.data(), length);
    driver::TEchoFilter echo(frame.data(), length);
    const bool answered = ReceiveAnswer(mSequenceNo, parCommand, echo, Result, early);
    if (echo.Echoed()) NoteLineEcho();
    if (!answered) {
      // An older message repeated: the only case in which the request goes out under a new number.
      if (!RenumberAfterOlderReply(parCommand, renumbered, Result)) return;
      length = BuildFrame(frame.data(), mSequenceNo, parCommand, data);
      attempt = 0;
      continue;
    }
    if (parFast) return;
    if (Result.ResultType != model::fprNoResponse && Result.ResultType != model::fprErrorInResponse) return;
    if (attempt >= kMaxAttempts) return;
    Pause(kResendPauseMs);
  }
}

bool TFpTremolEngine::ReceiveAnswer(int parSequenceNo, std::uint8_t parCommand, driver::TEchoFilter& parEcho,
                                    TFpResult& Result, bool parEarly) {
  // Early completion does not sleep between passes: it reads on, and a pass starts when the fixed
  // timing would start it, so that bytes arriving before then count as that pass's first read.
  std::int64_t passStart = Context().Clock().MonotonicMs();
  for (int pass = 1;; ++pass) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    std::int64_t judgedAt = 0;
    const std::size_t count = parEarly ? ReadPassEarly(buffer.data(), buffer.size(), parEcho, passStart, judgedAt)
                                       : ReadPassFixed(buffer.data(), buffer.size(), parEcho);
    if (AnswersOtherCommand(buffer.data(), count, parSequenceNo, parCommand)) return false;
    ParseAnswer(buffer.data(), count, parSequenceNo, Result);
    const bool waitAgain = Result.ResultType == model::fprWait && pass < kWaitPasses;
    if (!waitAgain) {
      // Anything but an answer is reported when the fixed timing would report it.
      if (parEarly && !HoldsAnswer(buffer.data(), count, parSequenceNo)) SleepUntil(judgedAt);
      return true;
    }
    if (parEarly)
      passStart = judgedAt + kWaitPauseMs;
    else
      Pause(kWaitPauseMs);
  }
}

// Puts the bytes read into chunk, less the line's echo of the request, after the parCount held in
// parBuffer (at most parSize in all); returns how many were added.
std::size_t TFpTremolEngine::TakeRead(driver::TEchoFilter& parEcho, const std::uint8_t* parChunk, std::size_t parGot,
                                      std::uint8_t* parBuffer, std::size_t parCount, std::size_t parSize) {
  std::vector<std::uint8_t> fresh;
  parEcho.Take(parChunk, parGot, fresh);
  const std::size_t n = std::min(fresh.size(), parSize - parCount);
  std::copy_n(fresh.begin(), n, parBuffer + parCount);
  return n;
}

std::size_t TFpTremolEngine::ReadPassFixed(std::uint8_t* parBuffer, std::size_t parSize, driver::TEchoFilter& parEcho) {
  std::array<std::uint8_t, kReceiveBufferSize> chunk{};
  std::size_t count = 0;
  // A reply may arrive in pieces (at 9600 baud a 50 ms pause lets only about 48 bytes through),
  // so reading goes on until the frame is complete or the line stays silent.
  for (int idle = 0; idle < kMaxIdleReads;) {
    const std::size_t n =
        TakeRead(parEcho, chunk.data(), Read(chunk.data(), parSize - count), parBuffer, count, parSize);
    Pause(kReadPauseMs);
    if (n == 0) {
      ++idle;
      continue;
    }
    count += n;
    idle = 0;
    if (count == parSize || ReplyIsComplete(parBuffer, count)) break;
  }
  return count;
}

std::size_t TFpTremolEngine::ReadPassEarly(std::uint8_t* parBuffer, std::size_t parSize, driver::TEchoFilter& parEcho,
                                           std::int64_t parPassStart, std::int64_t& parJudgedAt) {
  // The fixed timing reads at the start of a pass and then every 50 ms; ten empty reads in a row
  // are silence. Here the line is waited on and the pass ends as soon as its bytes are complete;
  // parJudgedAt is when the fixed timing would have judged them.
  platform::IClock& clock = Context().Clock();
  auto readMoment = [&](std::int64_t index) { return parPassStart + index * kReadPauseMs; };
  std::array<std::uint8_t, kReceiveBufferSize> chunk{};
  std::size_t count = 0;
  std::int64_t lastDataRead = -1;
  for (;;) {
    const std::int64_t lastRead = readMoment(lastDataRead + kMaxIdleReads);
    const std::size_t got = ReadUntil(chunk.data(), parSize - count, lastRead);
    const std::size_t n = TakeRead(parEcho, chunk.data(), got, parBuffer, count, parSize);
    if (n == 0 && clock.MonotonicMs() < lastRead) continue;  // only echo
    if (n == 0) {
      parJudgedAt = readMoment(lastDataRead + kMaxIdleReads + 1);
      return count;
    }
    count += n;
    // The fixed timing takes bytes at its first read at or after their arrival.
    const std::int64_t since = clock.MonotonicMs() - parPassStart;
    lastDataRead = since <= 0 ? 0 : (since + kReadPauseMs - 1) / kReadPauseMs;
    if (count < parSize && !ReplyIsComplete(parBuffer, count)) continue;
    parJudgedAt = readMoment(lastDataRead + 1);
    return count;
  }
}

bool TFpTremolEngine::HoldsAnswer(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo) const {
  const TReplyClass reply = Classify(parBuffer, parCount);
  if (reply.Kind == TReplyKind::Refusal) return true;
  return reply.Kind == TReplyKind::Frame &&
         FrameIsValid(parBuffer + reply.Start, parCount - reply.Start, parSequenceNo);
}

bool TFpTremolEngine::AnswersOtherCommand(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                                          std::uint8_t parCommand) const {
  const TReplyClass reply = Classify(parBuffer, parCount);
  const std::size_t s = reply.Start;
  if (reply.Kind != TReplyKind::Frame || parBuffer[s] != ResultByte(model::fprLongResponse)) return false;
  return FrameIsValid(parBuffer + s, parCount - s, parSequenceNo) && parBuffer[s + 3] != parCommand;
}

bool TFpTremolEngine::ReplyIsComplete(const std::uint8_t* parBuffer, std::size_t parCount) const {
  const TReplyClass reply = Classify(parBuffer, parCount);
  if (reply.Kind != TReplyKind::Frame) return true;  // nothing, only wait bytes or a refusal: judged as such
  const std::size_t s = reply.Start;
  const std::size_t r = parCount - s;
  const std::uint8_t start = parBuffer[s];
  if (start == ResultByte(model::fprShortResponse)) return r >= 7;
  if (start == ResultByte(model::fprLongResponse)) {
    if (r < 2) return false;
    const int body = static_cast<int>(parBuffer[s + 1]) - 0x20;
    return body < 0 || r >= static_cast<std::size_t>(body) + 4;
  }
  return true;  // a refusal, or garbage that no further byte can mend
}

// ---- replies ----

void TFpTremolEngine::ParseAnswer(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                                  TFpResult& Result) {
  const TReplyClass reply = Classify(parBuffer, parCount);
  if (ReportFramelessReply(reply.Kind, Result)) return;
  const std::size_t s = reply.Start;
  if (!FrameIsValid(parBuffer + s, parCount - s, parSequenceNo)) {
    Result.ResultType = model::fprErrorInResponse;
    return;
  }
  const bool isData = parBuffer[s] == ResultByte(model::fprLongResponse);
  ParseResponse(parBuffer, s, parCount, Result);
  if (isData) {
    Result.ResultType = model::fprOk;
    Result.ResultText = Result.ResponseRaw;
  }
}

bool TFpTremolEngine::FrameIsValid(const std::uint8_t* parFrame, std::size_t parLength, int parSequenceNo) const {
  if (parLength < 4) return false;
  const auto sequenceByte = static_cast<std::uint8_t>(0x20 + parSequenceNo);
  const bool isAck = parFrame[0] == ResultByte(model::fprShortResponse);
  const int body = isAck ? 3 : static_cast<int>(parFrame[1]) - 0x20;
  if (static_cast<int>(parLength) - 4 != body) return false;
  // A data frame holds at least its length, sequence and command bytes.
  if (!isAck && body < 3) return false;
  if (parFrame[parLength - 1] != kFrameEnd) return false;
  if (isAck) {
    if (parFrame[1] != sequenceByte) return false;
  } else if (parFrame[0] != ResultByte(model::fprLongResponse) || parFrame[2] != sequenceByte) {
    return false;
  }
  const auto checksum = CalcChecksum(parFrame + 1, static_cast<std::size_t>(body));
  return parFrame[parLength - 3] == checksum[0] && parFrame[parLength - 2] == checksum[1];
}

void TFpTremolEngine::ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                    TFpResult& Result) {
  if (parCount <= parStart) return;
  const std::uint8_t* frame = parBuffer + parStart;
  const std::size_t r = parCount - parStart;
  if (frame[0] == ResultByte(model::fprShortResponse) && r >= 4) {
    DecodeAnswerStatus(frame[2], frame[3], Result);
  } else if (frame[0] == ResultByte(model::fprLongResponse)) {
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
