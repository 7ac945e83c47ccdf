/*
 * Implements the reply side and the receipt commands shared by the Daisy/Datecs engine. The block
 * framing checks a reply's bytes in ValidateResponseFrame. TakeReply then resets the result to OK,
 * and ParseResponse splits the frame into status bytes and data. DecodeStatusBytes pushes every
 * status bit into mStatusList, which supplies the error, suggestion and status texts. Each receipt
 * operation builds a data string and goes through Send; FiscalBonEnd and CashInOut add follow-up
 * receipt-number queries.
 */
#include "protocol/framed_engine.h"

#include <optional>
#include <vector>

#include "model/fp_util.h"
#include "model/text.h"
#include "platform/code_page.h"
#include "protocol/cash_reply.h"
#include "protocol/exchange_texts.h"

namespace protocol {

using model::TFpCommand;
using model::TFpUtil;

// ---- replies ----

bool TFPBaisicDaisyDatecs::ValidateResponseFrame(const std::uint8_t* parBuffer, std::size_t parStart,
                                                 std::size_t parCount, int parSequenceNo, TFpResult& Result) const {
  // An empty TControlBytes is passed because the framed framing's ReplyIsValid ignores its
  // control-byte argument.
  const bool ok = mBlockFraming->ReplyIsValid(parBuffer, parStart, parCount, parSequenceNo, TControlBytes{});
  if (!ok) Result.ResultType = model::fprErrorInResponse;
  return ok;
}

void TFPBaisicDaisyDatecs::TakeReply(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                     TFpResult& Result) {
  // The type and text are reset first because ParseResponse only changes the type on a malformed
  // frame or a status error, so a passing reply must start from OK.
  Result.ResultType = model::fprOk;
  Result.ResultText.clear();
  ParseResponse(parBuffer, parStart, parCount, Result);
}

void TFPBaisicDaisyDatecs::ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                         TFpResult& Result) {
  // Parts checks only that the bytes are long enough; it gives no value for fewer than a reply's
  // overhead bytes.
  const std::optional<TReplyParts> parts = mBlockFraming->Parts(parBuffer, parStart, parCount);
  if (!parts) {
    Result.ResultType = model::fprErrorInResponse;
    return;
  }
  // The status is decoded before the data is stored, so a status error still keeps the reply's
  // data in ResponseRaw.
  DecodeStatusBytes(Result, parts->Status, parts->StatusCount);
  // The data arrives in the ANSI code page and is stored as UTF-8.
  Result.ResponseRaw = platform::AnsiToUtf8(std::string(reinterpret_cast<const char*>(parts->Data), parts->DataLength));
}

void TFPBaisicDaisyDatecs::DecodeStatusBytes(TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) {
  // Bits are keyed "byte.bit" from bit 7 down, so byte 2 bit 5 is "2.5". Every bit of every byte
  // is set, so no earlier reply's bits are left standing.
  for (std::size_t i = 0; i < parCount; ++i)
    for (int b = 7; b >= 0; --b)
      mStatusList.SetStatusBit(std::to_string(i) + "." + std::to_string(b), TFpUtil::BitIsSet(parStatus[i], b));

  std::string errors = mStatusList.GetErrors();
  if (!errors.empty()) {
    Result.ResultType = model::fprStatusError;
    std::string suggestions = mStatusList.GetErrorResolveSuggestions();
    // When suggestions exist, they follow the errors after a blank line.
    Result.StatusErrors = suggestions.empty() ? errors : errors + "\r\n\r\n" + suggestions;
  }

  // StatusCode holds each status byte's binary string in parentheses, joined by ", ".
  std::string code = "(";
  for (std::size_t i = 0; i < parCount; ++i) {
    if (i > 0) code += ", ";
    code += TFpUtil::ByteToBinaryString(parStatus[i]);
  }
  Result.StatusCode = code + ")";
  Result.StatusText = mStatusList.GetStatusTexts();
}

// ---- receipt operations common to the family ----

TFpResultPtr TFPBaisicDaisyDatecs::FiscalBonTotal(const std::string& parText1, const std::string& parText2,
                                                  const std::string& parPaymentCode, const model::TDecimal& parAmount) {
  // Layout is text1, LF, text2, TAB, payment code, then the amount written straight after the
  // code. A zero amount is left out entirely.
  std::string data = parText1 + "\n" + parText2 + "\t" + parPaymentCode;
  if (!parAmount.IsZero()) data += parAmount.GeneralText();
  return Send(TFpCommand::FiscalBonTotal, data);
}

TFpResultPtr TFPBaisicDaisyDatecs::FiscalBonEnd() {
  auto result = Send(TFpCommand::FiscalBonEnd, "");
  // Some devices report the previous receipt number to the first request after closing;
  // the second answer is the number of the receipt just closed.
  TFpResult first;
  SendCommand(TFpCommand::FiscalBonNumberGet, "", first, false);
  TFpResult second;
  SendCommand(TFpCommand::FiscalBonNumberGet, "", second, false);
  result->FpBonNo = second.ResponseRaw;
  // The status query for FpNo and FpMem runs only when reading for the return file.
  if (mReadsForReturnFile) {
    TFpResultPtr status = GetStatus(false);
    result->FpNo = status->FpNo;
    result->FpMem = status->FpMem;
  }
  return result;
}

TFpResultPtr TFPBaisicDaisyDatecs::FiscalBonCancel() { return Send(TFpCommand::FiscalBonCancel, ""); }

TFpResultPtr TFPBaisicDaisyDatecs::CashInOut(const model::TDecimal& parAmount) {
  auto result = Send(TFpCommand::CashInOut, parAmount.GeneralText());
  const std::vector<std::string> fields = model::SplitAll(result->ResponseRaw, ",");
  // A first field of "P" means the device accepted the cash operation. The receipt number is
  // fetched only when reading for the return file.
  if (fields.front() == "P") {
    if (!mReadsForReturnFile) return result;
    TFpResult number;
    SendCommand(TFpCommand::FiscalBonNumberGet, "", number, false);
    result->FpBonNo = number.ResponseRaw;
  } else if (result->ResultType == model::fprOk) {
    result->ResultType = model::fprError;
    result->ResultText = kCashRefusedText;
  }
  // Any other outcome (no answer, a status error) already says what went wrong; keep it.
  return result;
}

TFpResultPtr TFPBaisicDaisyDatecs::CashRead() {
  auto result = Send(TFpCommand::CashSumGet, "");
  // The cash sum is taken from the comma-separated reply that must start with "P".
  TakeCashSum(*result, ",", "P");
  return result;
}

TFpResultPtr TFPBaisicDaisyDatecs::PrintDuplicate() { return Send(TFpCommand::DuplicatePrint, "1"); }

TFpResultPtr TFPBaisicDaisyDatecs::XReport() { return Send(TFpCommand::XReport, "0"); }

TFpResultPtr TFPBaisicDaisyDatecs::ZReport() { return Send(TFpCommand::ZReport, "1"); }

}  // namespace protocol
