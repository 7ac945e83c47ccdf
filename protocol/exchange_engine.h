#pragma once
// The one exchange loop of every family, over the family's framing (protocol/framing.h): frame the
// request, write it, read the reply with the line's echo dropped and wait bytes waited out, resend
// the same frame after silence or a spoiled reply, and send it once under the next sequence number
// when the device repeats an older message. Early completion and the fixed pauses read alike and
// end, resend and report failures at the same moments.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/echo_filter.h"
#include "driver/fp_basic.h"
#include "protocol/framing.h"

namespace protocol {

class TFpExchangeEngine : public driver::TFpSimple {
public:
  using driver::TFpBasic::SendCommand;

  // 12: the exchange. Device-side failures go into Result; transport errors propagate.
  void SendCommand(std::uint8_t parCommand, const std::string& parData, driver::TFpResult& Result,
                   bool parFast) override;

  const IFraming& Framing() const { return *mFraming; }

protected:
  // The framing must outlive the engine (the framings are static objects).
  TFpExchangeEngine(const support::TContext& parContext, const IFraming& parFraming)
      : TFpSimple(parContext), mFraming(&parFraming) {}

  // The wait and refusal bytes from the family's result table (Tremol adds its two reply starts).
  virtual TControlBytes ControlBytes() const;
  // The family's byte for that kind of reply (its result table).
  std::uint8_t ControlByte(model::TFpResultType parKind) const;
  // The exchange with data already in the device's code page, for a request that carries a byte the
  // code page has no character for (Tremol's department byte 98h).
  void SendEncoded(std::uint8_t parCommand, const std::string& parBytes, driver::TFpResult& Result, bool parFast);
  // Before each request, ahead of its sequence number.
  virtual void BeforeRequest() {}
  // Fills the result from a valid reply that answers the command sent.
  virtual void TakeReply(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                         driver::TFpResult& Result) = 0;

  // Judges the parCount bytes read for the request with that sequence number: nothing, wait bytes
  // only, a refusal, a spoiled reply or a reply. Returns false, leaving Result untouched, for a valid
  // reply that answers another command than parCommand (none given: any command is taken).
  bool JudgeReply(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                  std::optional<std::uint8_t> parCommand, driver::TFpResult& Result);

private:
  enum class TReplyEnd { Answered, OtherCommand, Final };
  enum class TPassEnd { Judge, Busy, TooLong };
  struct TPass;

  // Frames, writes and reads one request whose data are in the device's code page.
  void Exchange(std::uint8_t parCommand, const std::string& parBytes, driver::TFpResult& Result, bool parFast);
  bool Judge(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
             std::optional<std::uint8_t> parCommand, const TControlBytes& parControl, driver::TFpResult& Result);
  // The reads and passes of one transmission, until its reply is judged.
  TReplyEnd ReceiveReply(std::uint8_t parCommand, const TControlBytes& parControl, driver::TEchoFilter& parEcho,
                         bool parEarly, driver::TFpResult& Result);
  // One pass of reads: until the bytes kept are complete, a cycle of reads stays silent, the device
  // stays busy too long or the reply outgrows the buffer.
  TPassEnd ReadPass(TPass& parPass, const TControlBytes& parControl, driver::TEchoFilter& parEcho, bool parEarly);
  // Whether the bytes, past any wait bytes, are a refusal or a valid reply.
  bool HoldsAnswer(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                   const TControlBytes& parControl) const;

  const IFraming* mFraming;
};

}  // namespace protocol
