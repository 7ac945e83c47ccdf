#pragma once
// The engine of the Daisy, Datecs and Eltrade devices: the exchange loop over a framing whose replies
// end in a block of status bytes (the framed protocol's, protocol/framed_frame.h, or the Datecs
// family-C frame, protocol/datecs_c_frame.h), the decoding of those status bytes with the family's
// rows, and the receipt operations the families share.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/fp_basic.h"
#include "protocol/exchange_engine.h"
#include "protocol/framed_frame.h"

namespace protocol {

using driver::TFpResult;
using driver::TFpResultPtr;
using model::TDateTime;

class TFPBaisicDaisyDatecs : public TFpExchangeEngine {
public:
  explicit TFPBaisicDaisyDatecs(const support::TContext& parContext)
      : TFPBaisicDaisyDatecs(parContext, FramedFraming()) {}
  using driver::TFpBasic::SendCommand;

  static constexpr std::size_t kFrameBufferSize = protocol::kFrameBufferSize;

  // 5 to 10: the receipt operations common to the family.
  TFpResultPtr FiscalBonTotal(const std::string& parText1, const std::string& parText2,
                              const std::string& parPaymentCode, const model::TDecimal& parAmount) override;
  TFpResultPtr FiscalBonEnd() override;
  TFpResultPtr FiscalBonCancel() override;
  TFpResultPtr CashInOut(const model::TDecimal& parAmount) override;
  // 46h without an amount: the counters answered, nothing printed ("P,cash,in,out").
  TFpResultPtr CashRead() override;
  // 6Dh with a count of 1, the only count these devices take.
  TFpResultPtr PrintDuplicate() override;
  TFpResultPtr XReport() override;
  TFpResultPtr ZReport() override;

  // 17: the status bytes and the data of the reply in [parStart, parCount).
  void ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                     TFpResult& Result) override;
  // 18: base version sets every "byte.bit" status bit and fills StatusCode/StatusText/StatusErrors.
  virtual void DecodeStatusBytes(TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount);
  // 19: the request frame in the family's framing (see IFraming::BuildRequest).
  std::size_t BuildRequestFrame(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                const std::string& parData) const {
    return mBlockFraming->BuildRequest(parBuffer, parSequenceNo, parCommand, parData);
  }
  // 20: whether bytes [parStart, parCount) are exactly one reply frame for that sequence number;
  //     sets fprErrorInResponse when not.
  bool ValidateResponseFrame(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                             int parSequenceNo, TFpResult& Result) const;

  // The framed protocol's checksum (framed_frame.h).
  static std::uint32_t EncodeChecksum(std::uint16_t parSum, std::uint8_t parBase) {
    return protocol::EncodeChecksum(parSum, parBase);
  }
  static std::uint32_t RangeChecksum(const std::uint8_t* parBuffer, std::size_t parFrom, std::ptrdiff_t parTo) {
    return protocol::RangeChecksum(parBuffer, parFrom, parTo);
  }

protected:
  // A family with a framing of its own (the framing must outlive the driver).
  TFPBaisicDaisyDatecs(const support::TContext& parContext, const TStatusBlockFraming& parFraming)
      : TFpExchangeEngine(parContext, parFraming), mBlockFraming(&parFraming) {}

  // Judges the accumulated reply; validates and parses a frame. Returns false, leaving Result
  // untouched, for a valid frame that answers another command (the device repeating an older message).
  bool InterpretResponse(int parSequenceNo, std::uint8_t parCommand, const std::uint8_t* parBuffer,
                         std::size_t parCount, TFpResult& Result) {
    return JudgeReply(parBuffer, parCount, parSequenceNo, parCommand, Result);
  }
  void TakeReply(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, TFpResult& Result) override;

private:
  const TStatusBlockFraming* mBlockFraming;
};

}  // namespace protocol
