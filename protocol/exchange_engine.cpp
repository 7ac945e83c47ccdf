// The exchange loop: attempts, passes of reads in both timing modes, and the judging of replies.
#include "protocol/exchange_engine.h"

#include <algorithm>
#include <array>

#include "driver/wire_tap.h"
#include "model/errors.h"
#include "platform/code_page.h"
#include "protocol/exchange_texts.h"
#include "protocol/reply_class.h"

namespace protocol {

namespace {

constexpr int kMaxAttempts = 5;
constexpr int kReadsPerCycle = 10;
constexpr int kPauseAfterReadMs = 50;
constexpr int kPauseBeforeResendMs = 100;
// Each read of wait bytes grants the device more reads; a device that keeps signalling "busy" for
// longer than any report takes to print is stuck, and the run must not hang on it.
constexpr std::int64_t kMaxBusyMs = 120000;

}  // namespace

// The bytes kept in one pass of reads and its moments in the fixed timing.
struct TFpExchangeEngine::TPass {
  std::vector<std::uint8_t> Reply;
  std::size_t Fill = 0;
  std::vector<std::uint8_t> Chunk;  // what one read takes from the line
  std::int64_t Start = 0;           // the pass's first read
  std::int64_t JudgedAt = 0;        // when the fixed timing judges the bytes kept
};

std::uint8_t TFpExchangeEngine::ControlByte(model::TFpResultType parKind) const {
  return static_cast<std::uint8_t>(mResultTable.GetVendorCode(parKind).AsInteger() & 0xFF);
}

TControlBytes TFpExchangeEngine::ControlBytes() const {
  return {.Wait = ControlByte(model::fprWait), .Refusal = ControlByte(model::fprCommandError)};
}

void TFpExchangeEngine::SendCommand(std::uint8_t parCommand, const std::string& parData, driver::TFpResult& Result,
                                    bool parFast) {
  driver::TFpBasic::SendCommand(parCommand, parData, Result, parFast);
  Exchange(parCommand, platform::Utf8ToAnsi(parData), Result, parFast);
}

void TFpExchangeEngine::SendEncoded(std::uint8_t parCommand, const std::string& parBytes, driver::TFpResult& Result,
                                    bool parFast) {
  driver::TFpBasic::SendCommand(parCommand, platform::AnsiToUtf8(parBytes), Result, parFast);
  Exchange(parCommand, parBytes, Result, parFast);
}

void TFpExchangeEngine::Exchange(std::uint8_t parCommand, const std::string& data, driver::TFpResult& Result,
                                 bool parFast) {
  // Refused before a sequence number is spent or a byte is written: such data cannot be framed.
  if (data.size() > mFraming->MaxRequestData()) {
    Result.ResultType = model::fprError;
    Result.ResultText = RequestTooLongText(data.size(), mFraming->MaxRequestData());
    return;
  }
  BeforeRequest();
  NextSequenceNo();
  std::array<std::uint8_t, kFrameBufferSize> frame{};
  std::size_t length = mFraming->BuildRequest(frame.data(), mSequenceNo, parCommand, data);
  bool renumbered = false;
  const bool early = EarlyCompletion();
  const TControlBytes control = ControlBytes();

  // A resend repeats the frame unchanged: a device that got it takes the sequence byte for a resend
  // and answers once, so that a sale is never made twice.
  for (int attempt = 1;; ++attempt) {
    ClearBuffers();
    driver::TWireTap* tap = Tap();
    if (tap) tap->BeginRequest(parCommand, 0x20 + mSequenceNo, data, attempt);
    Write(frame.data(), length);
    driver::TEchoFilter echo(frame.data(), length);
    const TReplyEnd end = ReceiveReply(parCommand, control, echo, early, Result);
    if (tap) tap->Judged(Result, end == TReplyEnd::OtherCommand, control.Wait);
    if (echo.Echoed()) NoteLineEcho();
    if (end == TReplyEnd::Final) return;
    if (end == TReplyEnd::OtherCommand) {
      // An older message repeated (an earlier driver's or an earlier run's request had this
      // sequence byte): the request goes out once more under the next one.
      if (!RenumberAfterOlderReply(parCommand, renumbered, Result)) return;
      length = mFraming->BuildRequest(frame.data(), mSequenceNo, parCommand, data);
      attempt = 0;
      continue;
    }
    if (parFast || attempt >= kMaxAttempts) return;
    if (Result.ResultType != model::fprNoResponse && Result.ResultType != model::fprErrorInResponse) return;
    Pause(kPauseBeforeResendMs);
  }
}

TFpExchangeEngine::TReplyEnd TFpExchangeEngine::ReceiveReply(std::uint8_t parCommand, const TControlBytes& parControl,
                                                             driver::TEchoFilter& parEcho, bool parEarly,
                                                             driver::TFpResult& Result) {
  const TReadRules& rules = mFraming->Rules();
  platform::IClock& clock = Context().Clock();
  TPass pass;
  pass.Reply.resize(rules.ReplyBufferSize);
  pass.Chunk.resize(rules.ReplyBufferSize);
  // Early completion does not sleep before a pass: it reads on, and the pass starts when the fixed
  // timing would start it, so that bytes arriving before then count as that pass's first read.
  if (parEarly) {
    pass.Start = clock.MonotonicMs() + rules.PauseAfterWriteMs;
  } else {
    if (rules.PauseAfterWriteMs > 0) Pause(rules.PauseAfterWriteMs);
    pass.Start = clock.MonotonicMs();
  }

  for (int number = 1;; ++number) {
    std::fill(pass.Reply.begin(), pass.Reply.end(), 0);
    pass.Fill = 0;
    const TPassEnd end = ReadPass(pass, parControl, parEcho, parEarly);
    if (end != TPassEnd::Judge) {
      if (parEarly) SleepUntil(pass.JudgedAt);
      if (end == TPassEnd::Busy) {
        Result.ResultType = model::fprWait;
        Result.ResultText = kWaitText;
      } else {
        Result.ResultType = model::fprErrorInResponse;
        Result.ResultText = ReplyTooLongText(rules.ReplyBufferSize);
      }
      return TReplyEnd::Final;
    }
    if (!Judge(pass.Reply.data(), pass.Fill, mSequenceNo, parCommand, parControl, Result))
      return TReplyEnd::OtherCommand;
    if (Result.ResultType != model::fprWait || number >= rules.WaitPasses) {
      // Anything but an answer is reported when the fixed timing would report it.
      if (parEarly && !HoldsAnswer(pass.Reply.data(), pass.Fill, mSequenceNo, parControl)) SleepUntil(pass.JudgedAt);
      return TReplyEnd::Answered;
    }
    if (parEarly) {
      pass.Start = pass.JudgedAt + rules.PauseBetweenPassesMs;
    } else {
      Pause(rules.PauseBetweenPassesMs);
      pass.Start = clock.MonotonicMs();
    }
  }
}

TFpExchangeEngine::TPassEnd TFpExchangeEngine::ReadPass(TPass& parPass, const TControlBytes& parControl,
                                                        driver::TEchoFilter& parEcho, bool parEarly) {
  const TReadRules& rules = mFraming->Rules();
  platform::IClock& clock = Context().Clock();
  const std::size_t size = parPass.Reply.size();
  std::vector<std::uint8_t> fresh;  // what a read brought, less the line's echo of the request
  auto readMoment = [&](std::int64_t index) { return parPass.Start + index * kPauseAfterReadMs; };
  std::int64_t lastDataRead = -1;  // index of the last read that brought bytes

  for (;;) {
    const std::size_t readSize = rules.LongReplyFails ? size : size - parPass.Fill;
    if (parEarly) {
      // The fixed timing reads at the start of the pass and then every 50 ms; ten empty reads in a
      // row are silence. Here the line is waited on until the moment of the last of those reads.
      const std::int64_t lastRead = readMoment(lastDataRead + kReadsPerCycle);
      parEcho.Take(parPass.Chunk.data(), ReadUntil(parPass.Chunk.data(), readSize, lastRead), fresh);
      if (fresh.empty() && clock.MonotonicMs() < lastRead) continue;  // only echo
      if (fresh.empty()) {
        parPass.JudgedAt = readMoment(lastDataRead + kReadsPerCycle + 1);
        return TPassEnd::Judge;
      }
      // The fixed timing takes bytes at its first read at or after their arrival.
      const std::int64_t since = clock.MonotonicMs() - parPass.Start;
      lastDataRead = since <= 0 ? 0 : (since + kPauseAfterReadMs - 1) / kPauseAfterReadMs;
      parPass.JudgedAt = readMoment(lastDataRead + 1);
    } else {
      fresh.clear();
      for (int read = 0; read < kReadsPerCycle && fresh.empty(); ++read) {
        parEcho.Take(parPass.Chunk.data(), Read(parPass.Chunk.data(), readSize), fresh);
        Pause(kPauseAfterReadMs);
      }
      if (fresh.empty()) return TPassEnd::Judge;
      parPass.JudgedAt = clock.MonotonicMs();
    }

    auto kept = [&](std::uint8_t parByte) { return !rules.DropWaitBytes || parByte != parControl.Wait; };
    // A device that keeps talking past the buffer is not answering this request.
    if (rules.LongReplyFails &&
        parPass.Fill + static_cast<std::size_t>(std::count_if(fresh.begin(), fresh.end(), kept)) > size)
      return TPassEnd::TooLong;
    std::size_t appended = 0;
    for (std::uint8_t byte : fresh)
      if (kept(byte) && parPass.Fill + appended < size) parPass.Reply[parPass.Fill + appended++] = byte;
    parPass.Fill += appended;

    const std::uint8_t* reply = parPass.Reply.data();
    if ((!rules.LongReplyFails && parPass.Fill == size) ||
        mFraming->ReplyIsComplete(reply, parPass.Fill, mSequenceNo, parControl))
      return TPassEnd::Judge;
    // A refusal decides the outcome whatever follows it.
    if (parEarly && ClassifyReply(reply, parPass.Fill, parControl.Wait, parControl.Refusal).Kind == TReplyKind::Refusal)
      return TPassEnd::Judge;
    if (rules.DropWaitBytes && appended == 0 && parPass.JudgedAt - parPass.Start > kMaxBusyMs) return TPassEnd::Busy;
  }
}

bool TFpExchangeEngine::HoldsAnswer(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                                    const TControlBytes& parControl) const {
  const TReplyClass reply = ClassifyReply(parBuffer, parCount, parControl.Wait, parControl.Refusal);
  if (reply.Kind == TReplyKind::Refusal) return true;
  return reply.Kind == TReplyKind::Frame &&
         mFraming->ReplyIsValid(parBuffer, reply.Start, parCount, parSequenceNo, parControl);
}

bool TFpExchangeEngine::JudgeReply(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                                   std::optional<std::uint8_t> parCommand, driver::TFpResult& Result) {
  return Judge(parBuffer, parCount, parSequenceNo, parCommand, ControlBytes(), Result);
}

bool TFpExchangeEngine::Judge(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                              std::optional<std::uint8_t> parCommand, const TControlBytes& parControl,
                              driver::TFpResult& Result) {
  const TReplyClass reply = ClassifyReply(parBuffer, parCount, parControl.Wait, parControl.Refusal);
  if (ReportFramelessReply(reply.Kind, Result)) return true;
  const std::size_t k = reply.Start;
  if (!mFraming->ReplyIsValid(parBuffer, k, parCount, parSequenceNo, parControl)) {
    Result.ResultType = model::fprErrorInResponse;
    if (!mFraming->Rules().SpoiledReplyKeepsText) Result.ResultText.clear();
    return true;
  }
  if (parCommand && !mFraming->ReplyAnswers(parBuffer, k, parCount, *parCommand, parControl)) return false;
  TakeReply(parBuffer, k, parCount, Result);
  return true;
}

}  // namespace protocol
