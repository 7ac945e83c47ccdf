// Driver base: the contract's default bodies, command dispatch and the device clock.
// The transport lives in fp_transport.cpp.
#include "driver/fp_basic.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "driver/wire_tap.h"
#include "model/errors.h"
#include "model/text.h"
#include "support/iso_date_time.h"
#include "support/time_u.h"

namespace driver {

using model::TFpCommand;

// Only a pointer to the context is kept. The computer name for failed results and the clock for
// SetDateTime are read through it on each use.
TFpBasic::TFpBasic(const support::TContext& parContext) : mContext(&parContext) {}

// The transport closes what the driver made; a port lent by Init stays as its owner left it.
TFpBasic::~TFpBasic() = default;

// The message names the operation, for example "Abstract error: XReport is not supported by this
// device".
void TFpBasic::Abstract(const char* operation) {
  throw model::EAbstractError(std::string("Abstract error: ") + operation + " is not supported by this device");
}

// Only the type, the text and FpNo are set; every other field of the result stays as it was.
void TFpBasic::FillExceptionResult(TFpResult& result, const std::string& message) const {
  result.ResultType = model::fprError;
  result.ResultText = message;
  result.FpNo = mContext->ComputerName();
}

// ---- the contract: operations a family must supply raise the abstract-call error ----

TFpResultPtr TFpBasic::FiscalBonStart(const std::string&, const std::string&, const std::string&) {
  // Abstract never returns, so these bodies need no return statement.
  Abstract("FiscalBonStart");
}
TFpResultPtr TFpBasic::FiscalBonStorno(const std::string&, const std::string&, const std::string&, const std::string&,
                                       const std::string&, const TDateTimeParts&, const std::string&) {
  Abstract("FiscalBonStorno");
}
TFpResultPtr TFpBasic::FiscalBonItem(const std::string&, const std::string&, const std::string&, const TDecimal&,
                                     const TDecimal&) {
  Abstract("FiscalBonItem");
}
TFpResultPtr TFpBasic::FiscalBonTextLine(const std::string& parText) {
  // This goes through the command table, so a family whose table has no FiscalBonTextLine code
  // makes GetVendorCode throw.
  return Send(TFpCommand::FiscalBonTextLine, parText);
}
// Nothing is sent and FpNo stays empty, unlike FillExceptionResult.
TFpResultPtr Refusal(const std::string& parText) {
  auto result = std::make_unique<TFpResult>();
  result->ResultType = model::fprError;
  result->ResultText = parText;
  return result;
}

TFpResultPtr TFpBasic::FiscalBonInvoice(const std::string&, const std::string&, const std::string&,
                                        const model::TRecipient&) {
  return Refusal("Invoices are not supported by this driver");
}

TFpResultPtr TFpBasic::FiscalBonCreditNote(const std::string&, const std::string&, const std::string&,
                                           const model::TStornoOpening&) {
  return Refusal("Credit notes are not supported by this driver");
}

TFpResultPtr TFpBasic::FiscalBonRecipient(const model::TRecipient&) {
  return Refusal("Invoices are not supported by this driver");
}

TFpResultPtr TFpBasic::FiscalBonSale(const model::TSale& parSale) {
  // A modifier is tested first, so a sale with both a modifier and a department gets the modifier
  // refusal.
  if (parSale.Modifier) return Refusal("Price modifiers are not supported by this driver");
  if (parSale.Department != 0) return Refusal("Departments are not supported by this driver");
  return FiscalBonItem(parSale.Text1, parSale.Text2, parSale.TaxGroup, parSale.Price, parSale.Quantity);
}

TFpResultPtr TFpBasic::FiscalBonSubtotal(const std::optional<model::TPriceModifier>&) {
  return Refusal("Subtotals are not supported by this driver");
}

// A linear search where the first entry of the type wins; nullopt when the family registered none.
std::optional<std::string> TFpBasic::PaymentTypeCode(model::TPaymentType parType) const {
  for (const auto& [type, code] : mPaymentTypeCodes)
    if (type == parType) return code;
  return std::nullopt;
}

namespace {

// The device answered and did not act on the request.
bool Refused(const TFpResult& parResult) {
  // Any other type that is not fprOk, such as fprErrorInResponse, is not a refusal, and
  // PayRestAndClose returns it at once.
  return parResult.ResultType == model::fprStatusError || parResult.ResultType == model::fprError ||
         parResult.ResultType == model::fprCommandError;
}

}  // namespace

TFpResultPtr TFpBasic::PayRestAndClose(const model::TReceiptState& parState, const model::TRecipient& parPlaceholder,
                                       bool& parUsedPlaceholder) {
  // The payment is skipped only when FullyPaid compares equal to true.
  if (parState.FullyPaid != true) {
    std::optional<std::string> cash = PaymentTypeCode(model::TPaymentType::Cash);
    // A family with no registered cash code falls back to its table's PaymentMethodCash code, as
    // text.
    if (!cash) cash = mCommandTable.GetVendorCode(TFpCommand::PaymentMethodCash).AsText();
    // A zero amount pays the whole rest. A refusal here may only mean that nothing is due any more:
    // the closing tells.
    TFpResultPtr pay = FiscalBonTotal("", "", *cash, TDecimal(0));
    // Only a failure that is not a refusal ends things here; a refusal moves on to the closing.
    if (pay->ResultType != model::fprOk && !Refused(*pay)) return pay;
  }
  TFpResultPtr close = FiscalBonEnd();
  // A closing that is not refused goes back as it came, whether ok or failed in transport.
  if (!Refused(*close)) return close;
  TFpResultPtr recipient = FiscalBonRecipient(parPlaceholder);
  // A refused recipient returns the closing's refusal, which is what kept the receipt open; any
  // other failure returns the recipient's own result. In both cases parUsedPlaceholder stays
  // unchanged.
  if (recipient->ResultType != model::fprOk) return Refused(*recipient) ? std::move(close) : std::move(recipient);
  parUsedPlaceholder = true;
  TFpResultPtr again = FiscalBonEnd();
  // When the second closing reports no invoice number, the one from the recipient step is kept.
  if (again->InvoiceNo.empty()) again->InvoiceNo = recipient->InvoiceNo;
  return again;
}

TFpResultPtr TFpBasic::FiscalBonTotal(const std::string&, const std::string&, const std::string&, const TDecimal&) {
  Abstract("FiscalBonTotal");
}
TFpResultPtr TFpBasic::FiscalBonEnd() { Abstract("FiscalBonEnd"); }
TFpResultPtr TFpBasic::FiscalBonCancel() { Abstract("FiscalBonCancel"); }
TFpResultPtr TFpBasic::CashInOut(const TDecimal&) { Abstract("CashInOut"); }
TFpResultPtr TFpBasic::XReport() { Abstract("XReport"); }
TFpResultPtr TFpBasic::ZReport() { Abstract("ZReport"); }
TFpResultPtr TFpBasic::CashRead() { Abstract("CashRead"); }
TFpResultPtr TFpBasic::ReadReceiptState(model::TReceiptState&) { Abstract("ReadReceiptState"); }
TFpResultPtr TFpBasic::PrintDuplicate() { Abstract("PrintDuplicate"); }
TFpResultPtr TFpBasic::RawRequest(std::uint8_t, const std::string&) { Abstract("RawRequest"); }
TFpResultPtr TFpBasic::ReportPeriodShort(const TDateTimeParts&, const TDateTimeParts&) { Abstract("ReportPeriodShort"); }

// By default any reported model is accepted.
bool TFpBasic::CheckModel(const TFpResult&) { return true; }

std::string TFpBasic::ReadModelName() { return {}; }

// ---- command dispatch ----

void TFpBasic::SendCommand(std::uint8_t parCommand, const std::string& parData, TFpResult& Result, bool) {
  // "0x" plus four hex digits plus the terminator fills 7 of the 8 bytes, so a byte such as 30h
  // always fits as "0x0030".
  char code[8];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(parCommand));
  Result.RequestRaw = std::string(code) + ": " + parData;
}

void TFpBasic::SendCommand(TFpCommand parCommand, const std::string& parData, TFpResult& Result, bool parFast) {
  // Throws "Недефинирана команда за вендора!" when the vendor has no code for the command.
  const model::TVendorCode code = mCommandTable.GetVendorCode(parCommand);
  // Only the low byte of the vendor code goes out; a code of 1A4h would be sent as A4h.
  const auto byte = static_cast<std::uint8_t>(code.AsInteger() & 0xFF);
  // The byte overload is virtual, so this reaches the family engine's override.
  SendCommand(byte, parData, Result, parFast);
}

TFpResultPtr TFpBasic::Send(TFpCommand parCommand, const std::string& parData) {
  auto result = std::make_unique<TFpResult>();
  // Unlike GetStatus, transport exceptions are not caught and reach the caller.
  SendCommand(parCommand, parData, *result, false);
  return result;
}

TFpResultPtr TFpBasic::SendCode(std::uint8_t parCommand, const std::string& parData) {
  auto result = std::make_unique<TFpResult>();
  SendCommand(parCommand, parData, *result, false);
  return result;
}

// ---- status and device clock ----

TFpResultPtr TFpBasic::GetStatus(bool parFast) {
  auto result = std::make_unique<TFpResult>();
  try {
    SendCommand(mStatusLayout.Request, std::string(), *result, parFast);
  } catch (const std::exception& e) {
    FillExceptionResult(*result, e.what());
  }
  // A reply that does not split into exactly FieldCount fields returns the result with the model
  // and numbers as they were.
  const std::vector<std::string> fields = model::SplitAll(result->ResponseRaw, mStatusLayout.Separator);
  if (fields.size() != mStatusLayout.FieldCount) return result;
  // A negative or too large index leaves the field untouched, so a layout can skip a field it
  // lacks.
  auto take = [&](int index, std::string& field) {
    if (index >= 0 && static_cast<std::size_t>(index) < fields.size())
      field = model::Trim(fields[static_cast<std::size_t>(index)]);
  };
  take(mStatusLayout.ModelField, result->FpModel);
  take(mStatusLayout.DeviceNoField, result->FpNo);
  take(mStatusLayout.FiscalMemoryNoField, result->FpMem);
  return result;
}

namespace {

// The clock in a clock reply, where the layout row finds it; 0 when it cannot be read. With
// parDespiteFlags, also from a whole reply whose status bytes report a fault (paper out, say).
TDateTime ClockOf(const TFpResult& parResult, const TStatusLayout& parLayout, bool parDespiteFlags = false) {
  // Unless the reply is fprOk, or fprStatusError with parDespiteFlags set, the clock is 0.
  const bool whole =
      parResult.ResultType == model::fprOk || (parDespiteFlags && parResult.ResultType == model::fprStatusError);
  if (!whole) return 0;
  std::string clock = parResult.ResponseRaw;
  // With an empty separator the whole reply is the clock text. Otherwise, with ClockField 2 a
  // reply of only two fields yields 0.
  if (*parLayout.ClockSeparator != '\0') {
    const std::vector<std::string> fields = model::SplitAll(parResult.ResponseRaw, parLayout.ClockSeparator);
    if (fields.size() <= parLayout.ClockField) return 0;
    clock = fields[parLayout.ClockField];
  }
  // Text that does not parse gives 0 rather than an exception.
  try {
    return support::ParseFpDateTime(clock);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

TDateTime TFpBasic::GetDateTime() {
  TFpResult result;
  // A transport exception is not caught here, unlike in ReadClock.
  SendCommand(TFpCommand::DateTimeGet, std::string(), result, false);
  return ClockOf(result, mStatusLayout);
}

TFpResultPtr TFpBasic::ReadClock(TDateTime& parClock) {
  auto result = std::make_unique<TFpResult>();
  // Zeroed first, so the exception path returns with the clock at 0.
  parClock = 0;
  try {
    SendCommand(TFpCommand::DateTimeGet, std::string(), *result, false);
  } catch (const std::exception& e) {
    FillExceptionResult(*result, e.what());
    return result;
  }
  parClock = ClockOf(*result, mStatusLayout, true);
  return result;
}

void TFpBasic::SetDateTime(TDateTime parDateTime, TFpResult& parResult) {
  SendCommand(TFpCommand::DateTimeSet, model::FormatDateTime(parDateTime, "DD-MM-YY HH:NN:SS"), parResult, false);
}

std::optional<TDateTimeParts> TFpBasic::ParseClockText(const std::string& parDateTime) {
  // Empty text means now; malformed text throws from ParseIso8601.
  if (parDateTime.empty()) return std::nullopt;
  return support::ParseIso8601(parDateTime, support::TIsoForm::ScriptClock).Parts;
}

TFpResultPtr TFpBasic::SetDateTime(const std::string& parDateTime) {
  auto result = std::make_unique<TFpResult>();
  const std::optional<TDateTimeParts> parts = ParseClockText(parDateTime);
  // Without parts, the time comes from the context's clock.
  SetDateTime(parts ? model::EncodeDateTime(*parts) : support::Now(mContext->Clock()), *result);
  return result;
}

TFpResultPtr TFpSimple::RawRequest(std::uint8_t parCommand, const std::string& parData) {
  auto result = std::make_unique<TFpResult>();
  // This is restored on both the normal and the exception path, so a later ordinary command may
  // renumber again.
  mRenumberAllowed = false;
  try {
    SendCommand(parCommand, parData, *result, false);
  } catch (...) {
    mRenumberAllowed = true;
    throw;
  }
  mRenumberAllowed = true;
  return result;
}

bool TFpSimple::RenumberAfterOlderReply(std::uint8_t parCommand, bool& parRenumbered, TFpResult& Result) {
  if (!mRenumberAllowed) {
    // The device took the request for a repeat of its last one and did not carry it out; sent again
    // under another number it would be a request the caller did not write.
    Result.ResultType = model::fprError;
    Result.ResultText =
        "The device answered with the reply to an earlier request; the raw request was not carried out and is "
        "not sent again under a new sequence byte";
    return false;
  }
  // The second older reply for the same request ends as an error in the response, with no text.
  if (parRenumbered) {
    Result.ResultType = model::fprErrorInResponse;
    Result.ResultText.clear();
    return false;
  }
  // The bytes logged are 20h plus the number: with number 5 the request was sent as 25h and goes
  // out again as 26h; at the default maximum of 200 (E8h) it wraps to 1 (21h).
  const int olderSequenceNo = mSequenceNo;
  NextSequenceNo();
  // snprintf cuts the message short if it would exceed the buffer, so a longer text never overruns
  // it.
  char text[160];
  std::snprintf(text, sizeof text,
                "The device answered command %02Xh with sequence byte %02Xh by repeating an earlier reply; "
                "the request is sent again with sequence byte %02Xh",
                parCommand, 0x20 + olderSequenceNo, 0x20 + mSequenceNo);
  mContext->LogQuietly(text);
  parRenumbered = true;
  return true;
}

}  // namespace driver
