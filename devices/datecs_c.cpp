/*
 * Drives Datecs family C devices. They derive directly from TFPBaisicDaisyDatecs with
 * DatecsCFraming, not from TFpDatecsAB. Every request field is TAB-terminated, and the first reply
 * field is an error code. ParseResponse turns status-error replies into a message from the family
 * C error table, while ErrorField, CashInOut and PrintDuplicate turn an OK exchange with a nonzero
 * first field into an error. Sale lines map the tax group letter to a digit from 1 to 8 and append
 * discount fields. The receipt number comes from the close reply, and FiscalBonEnd may re-read
 * status for the device and memory numbers. CheckModel accepts any model.
 */
#include "devices/datecs_c.h"
#include "devices/receipt_codes.h"
#include "devices/receipt_state.h"

#include <cmath>
#include <iterator>

#include "devices/datecs_ab.h"
#include "devices/datecs_c_errors.h"
#include "devices/invoice_fields.h"
#include "devices/status_rows.h"
#include "model/date_time.h"
#include "model/device_info.h"
#include "model/errors.h"
#include "model/fp_util.h"
#include "model/text.h"
#include "platform/code_page.h"
#include "protocol/cash_reply.h"
#include "protocol/datecs_c_frame.h"
#include "protocol/exchange_texts.h"

namespace devices {

using driver::TFpResultPtr;
using model::TFpCommand;
using model::TFpResult;
using model::TFpUtil;

namespace {

using M = model::TStatusMeaning;
// Raw recipient code, sent through SendCode.
constexpr std::uint8_t kRecipient = 0x39;
// Raw invoice range code. Sent with empty data, it reads the range.
constexpr std::uint8_t kInvoiceRange = 0x42;

// In device order. This family has no receipt-number request: the close reply carries the number.
const TCommandRow kCommands[] = {
    {TFpCommand::DateTimeGet, 0x3E},
    {TFpCommand::DateTimeSet, 0x3D},
    {TFpCommand::FiscalBonStart, 0x30},
    {TFpCommand::FiscalBonStorno, 0x2B},
    {TFpCommand::FiscalBonItem, 0x31},
    {TFpCommand::FiscalBonSubtotal, 0x33},
    {TFpCommand::FiscalBonTotal, 0x35},
    {TFpCommand::FiscalBonTextLine, 0x36},
    {TFpCommand::FiscalBonEnd, 0x38},
    {TFpCommand::FiscalBonCancel, 0x3C},
    {TFpCommand::DiagnosticInfoGet, 0x5A},
    {TFpCommand::XReport, 0x45},
    {TFpCommand::ZReport, 0x45},
    {TFpCommand::CashInOut, 0x46},
    {TFpCommand::CashSumGet, 0x46},
    {TFpCommand::DuplicatePrint, 0x6D},
    {TFpCommand::PaymentMethodCash, "0"},
    {TFpCommand::PaymentMethodCard, "1"},
    {TFpCommand::PaymentMethodDelayed, "3"},
    {TFpCommand::StornoReasonError, "0"},
    {TFpCommand::StornoReasonReturn, "1"},
    {TFpCommand::StornoReasonDecrease, "2"},
};

// In device order; status bytes 3, 6 and 7 carry nothing this driver reports.
constexpr TStatusRow kStatusBits[] = {
    {"0.6", true, "(0.6#) Cover is open.", M::CoverOpen},
    {"0.5", false, "(0.5) Обща грешка - това е OR на всички грешки, маркирани с ‘#’."},
    {"0.4", false, "(0.4) Failure in printing mechanism.", M::PrinterFault},
    {"0.2", false, "(0.2) Не е сверен часовникът.", M::ClockNotSet},
    {"0.1", true, "(0.1#) # Кодът на получената команда е невалиден.", M::InvalidCommand},
    {"0.0", true, "(0.0#) # Получените данни имат синктактична грешка.", M::SyntaxError},
    {"1.1", true, "(1.1#) # Изпълнението на командата не е позволено в текущия фискален режим.", M::CommandNotAllowed},
    {"1.0", false,
     "(1.0) При изпълнение на командата се е получило препълване на някои полета от сумите. Статус 1.1 също ще се установи и командата няма да предизвика промяна на данните в ФУ.", M::Overflow},
    {"2.5", false, "(2.5) Отворен е служебен бон."},
    {"2.4", false, "(2.4) Близък край на КЛЕН (по-малко от 10 MB от КЛЕН свободни).", M::JournalNearlyFull},
    {"2.3", false, "(2.3) Отворен е фискален бон.", M::ReceiptOpen},
    {"2.2", false, "(2.2) Край на КЛЕН (по-малко от 1 MB от КЛЕН свободни).", M::JournalFull},
    {"2.1", false, "(2.1) Near paper end.", M::PaperLow},
    {"2.0", true,
     "(2.0#) # Свършила е хартията. Ако се вдигне този флаг по време на команда, свързана с печат, то командата е отхвърлена и не е променила състоянието на ФУ.", M::PaperOut},
    {"4.6", true, "(4.6#) Fiscal memory is not found or damaged.", M::FiscalMemoryMissing},
    {"4.5", false, "(4.5) OR на всички грешки, маркирани с ‘*’ от байтове 4 и 5."},
    {"4.4", true, "(4.4*) * ФП е пълна.", M::FiscalMemoryFull},
    {"4.3", false, "(4.3) Има място за по-малко от 60 отчета във ФП.", M::FiscalMemoryNearlyFull},
    {"4.2", false, "(4.2) Зададени са индивидуален номер на ФУ и номер на ФП."},
    {"4.1", false, "(4.1) Зададен е ЕИК."},
    {"4.0", true, "(4.0*) * Грешка при запис във фискалната памет.", M::FiscalMemoryWriteError},
    {"5.4", false, "(5.4) Зададени са поне веднъж данъчните ставки."},
    {"5.3", false, "(5.3) ФУ е във фискален режим."},
};
// Fails the build if rows are added or removed without updating the count of 23.
static_assert(std::size(kStatusBits) == 23);

// The diagnostic reply as the other Datecs families send it; the clock reply is the error code,
// a TAB, then the clock.
constexpr driver::TStatusLayout kStatusLayout{.Request = TFpCommand::DiagnosticInfoGet,
                                              .Separator = ",",
                                              .FieldCount = 6,
                                              .ModelField = 0,
                                              .DeviceNoField = 4,
                                              .FiscalMemoryNoField = 5,
                                              .ClockSeparator = "\t",
                                              .ClockField = 1};

// The device's VAT group numbers; only the first group has a known letter.
// Groups 1 to 8 as digits, for the Cyrillic letters А..З and the Latin A..H alike.
std::string VatGroupNumber(const std::string& parDepartment) {
  // Exact whole-string matches only. "Б" and "B" both give "2". "b", "И" or an empty string throw,
  // so nothing is sent.
  static const char* const kCyrillic[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"};
  static const char* const kLatin[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
  for (int i = 0; i < 8; ++i)
    if (parDepartment == kCyrillic[i] || parDepartment == kLatin[i]) return std::to_string(i + 1);
  throw model::ERuvexError("VatGroup not supported for parDepartment: _" + parDepartment + "_");
}

}  // namespace

// The framing object is chosen here, so family C replies are parsed with the family C frame, not
// the A/B one.
TFpDatecsC::TFpDatecsC(const support::TContext& parContext)
    : TFPBaisicDaisyDatecs(parContext, protocol::DatecsCFraming()) {
  InitVendorData();
  FpType = model::TFpDeviceType::DatecsC;
  mPaymentTypeCodes = PaymentTypeCodes(FpType);
  mFpVendorLetters = "DT";
  mDefaultOperatorCode = "1";
  mDefaultPassword = "0";
  // The table already holds the storno reasons and payment codes, so only the result codes are
  // added below.
  AddCommandRows(mCommandTable, kCommands);
  mResultTable.Add(model::fprCommandError, 0x15);
  mResultTable.Add(model::fprWait, 0x16);
  // Adds ClockSeparator and ClockField to the A/B diagnostic layout for the clock reply.
  mStatusLayout = kStatusLayout;
  DatecsCErrorRows();  // the shared error table is built here rather than in the middle of an exchange
}

// An empty string is treated by callers as an unknown code.
std::string TFpDatecsC::GetErrorByCode(const std::string& parCode) { return DatecsCErrorByCode(parCode); }

void TFpDatecsC::InitVendorData() { AddStatusRows(mStatusList, kStatusBits); }

// ---- replies ----

void TFpDatecsC::ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                               TFpResult& Result) {
  TFPBaisicDaisyDatecs::ParseResponse(parBuffer, parStart, parCount, Result);
  // Only status errors get the device message; other results keep the text the base set.
  if (Result.ResultType != model::fprStatusError) return;

  // The device answers a failed command with its error code as the first data field.
  std::string code = Result.ResponseRaw;
  // The whole raw reply is tried as a code first. If that misses, the trimmed first TAB field is
  // tried. If neither is in the table, the base's ResultText stays.
  std::string message = GetErrorByCode(code);
  if (message.empty()) {
    code = model::Trim(model::SplitAll(Result.ResponseRaw, "\t").front());
    message = GetErrorByCode(code);
  }
  if (!message.empty()) Result.ResultText = "Грешка: " + code + ". " + message;
}

// The flag reports the receipt state as the previous reply left it.
void TFpDatecsC::DecodeStatusBytes(TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) {
  // Taken before the base decodes this reply, so it reflects bits 2.3 or 2.5 from the previous
  // reply.
  Result.FpIsBonOpen = mStatusList.StatusBitIsSet("2.3") || mStatusList.StatusBitIsSet("2.5");
  TFPBaisicDaisyDatecs::DecodeStatusBytes(Result, parStatus, parCount);
}

// ---- status and clock ----

bool TFpDatecsC::CheckModel(const TFpResult&) { return true; }

// The device wants to know whether the time it is given is summer time.
void TFpDatecsC::SetDateTime(model::TDateTime parDateTime, TFpResult& parResult) {
  // The parts are rebuilt as a platform local time so the context clock can judge daylight saving
  // for that exact moment.
  const auto p = model::DecodeDateTime(parDateTime);
  const platform::TLocalTime local{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond};
  // The text is "DD-MM-YY HH:NN:SS", plus " DST" when the clock says summer time, and then a
  // closing TAB.
  std::string data = model::FormatDateTime(parDateTime, "DD-MM-YY HH:NN:SS");
  if (Context().Clock().IsDaylightSaving(local)) data += " DST";
  SendCommand(TFpCommand::DateTimeSet, data + "\t", parResult, false);
}

// ---- receipts ----

TFpResultPtr TFpDatecsC::FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp) {
  // Operator "1", password "0" and sale "U" give "1\t0\tU\t1\t\t"; without a sale number the data
  // is "1\t0\t1\t\t".
  std::string data = parOperatorCode + "\t" + parOperatorPassword + "\t";
  if (!parUnp.empty()) data += parUnp + "\t";
  data += "1\t\t";
  return Send(TFpCommand::FiscalBonStart, data);
}

TFpResultPtr TFpDatecsC::FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                         const std::string& parUnp, const std::string& parStornoReason,
                                         const std::string& parStornoDocNo,
                                         const model::TDateTimeParts& parStornoDocDateTime,
                                         const std::string& parStornoFpMem) {
  // Unlike FiscalBonStart, the sale number field is always written, even when empty, and every
  // field is TAB-ended.
  std::string data = parOperatorCode + "\t" + parOperatorPassword + "\t" + parUnp + "\t1\t" + parStornoReason + "\t" +
                     parStornoDocNo + "\t" + DatecsStornoDateTime(parStornoDocDateTime) + "\t" + parStornoFpMem + "\t";
  return Send(TFpCommand::FiscalBonStorno, data);
}

// Only OK exchanges are inspected; failed ones already carry their own error.
TFpResultPtr TFpDatecsC::ErrorField(TFpResultPtr parResult, const char* parWhat) {
  if (parResult->ResultType != model::fprOk) return parResult;
  // Field 0 of the reply is the device error code. " 0\t..." trims to "0" and passes. Any other
  // code makes the result an error, using the table message when known and the bare code when not.
  const std::string code = model::Trim(model::SplitAll(parResult->ResponseRaw, "\t").front());
  if (code == "0") return parResult;
  parResult->ResultType = model::fprError;
  const std::string message = GetErrorByCode(code);
  parResult->ResultText = std::string("The device refused ") + parWhat + ": " + (message.empty() ? code : message);
  return parResult;
}

TFpResultPtr TFpDatecsC::ReadInvoiceRange() {
  // ErrorField runs first, so a device error never reaches CheckInvoiceRange. The range is then
  // read from field 1 because field 0 is the error code.
  TFpResultPtr read = ErrorField(SendCode(kInvoiceRange, ""), "the invoice range read");
  return CheckInvoiceRange(std::move(read), "\t", 1,
                           "command 42h (first and last number; while a range is not used up, only its end can be "
                           "moved)");
}

// Every field TAB-ended, the sale number's too when it is empty.
TFpResultPtr TFpDatecsC::FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                          const std::string& parUnp, const model::TRecipient&) {
  // Operator "1", password "0" and an empty sale number give "1\t0\t\t1\tI\t".
  const std::string data = parOperatorCode + "\t" + parOperatorPassword + "\t" + parUnp + "\t1\tI\t";
  return OpenAfterRange(ReadInvoiceRange(), [&] { return Send(TFpCommand::FiscalBonStart, data); });
}

// The reversed document's time as DD-MM-YY hh:mm:ss; no free text.
TFpResultPtr TFpDatecsC::FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                             const std::string& parReasonCode, const model::TStornoOpening& parOpen) {
  // The fields run operator, password, "1", reason, document number, time, fiscal memory number,
  // "I", invoice number, an empty field, then the sale number, each TAB-ended.
  const std::string data =
      parOperatorCode + "\t" + parOperatorPassword + "\t1\t" + parReasonCode + "\t" + parOpen.DocumentNo + "\t" +
      model::FormatDateTime(parOpen.DocumentDateTime, "DD-MM-YY HH:NN:SS") + "\t" + parOpen.FiscalMemoryNo + "\tI\t" +
      parOpen.InvoiceNo + "\t\t" + parOpen.UniqueSaleNumber + "\t";
  return OpenAfterRange(ReadInvoiceRange(), [&] { return Send(TFpCommand::FiscalBonStorno, data); });
}

// The texts up to 36 characters, the identifier 13, the VAT number 14. The manual calls the first
// field the seller and describes it as the client's name; it carries the issuer here, as the
// seller field of the other Datecs families does.
TFpResultPtr TFpDatecsC::FiscalBonRecipient(const model::TRecipient& parRecipient) {
  const model::TRecipient& r = parRecipient;
  // The issuer comes first, and the identifier type code goes before the identifier. Only the
  // identifier (13) and VAT number (14) have limits other than 36.
  const std::string data = CutTo(r.Issuer, 36) + "\t" + CutTo(r.Receiver, 36) + "\t" + CutTo(r.Name, 36) + "\t" +
                           CutTo(r.Address, 36) + "\t" + CutTo(r.City, 36) + "\t" +
                           IdentifierTypeCode(r.IdentifierType) + "\t" + CutTo(r.Identifier, 13) + "\t" +
                           CutTo(r.VatNumber, 14) + "\t";
  // ErrorField checks the first reply field for a nonzero device code.
  return ErrorField(SendCode(kRecipient, data), "the recipient");
}

TFpResultPtr TFpDatecsC::FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                       const std::string& parDepartment, const model::TDecimal& parPrice,
                                       const model::TDecimal& parQuantity) {
  // Throws for an unknown letter before anything is sent.
  const std::string vatGroup = VatGroupNumber(parDepartment);
  // Trim drops the joining space when parText2 is empty.
  const std::string name = model::Trim(parText1 + " " + parText2);
  // The tail matches FiscalBonSale with no modifier ("0\t\t") and department 0.
  return Send(TFpCommand::FiscalBonItem,
              name + "\t" + vatGroup + "\t" + parPrice.GeneralText() + "\t" + parQuantity.GeneralText() + "\t0\t\t0\t");
}

namespace {

// 1 surcharge %, 2 discount %, 3 surcharge amount, 4 discount amount, then the unsigned value.
std::string DiscountFields(const std::optional<model::TPriceModifier>& parModifier) {
  // No modifier sends type 0 and an empty value.
  if (!parModifier) return "0\t\t";
  // A percent discount gives 1 + 1 = 2, and an amount surcharge gives 3 + 0 = 3.
  const int type = (parModifier->IsPercent() ? 1 : 3) + (parModifier->IsDiscount() ? 1 : 0);
  // Two decimals: a value of 5 is sent through FixedText(2).
  return std::to_string(type) + "\t" + parModifier->Value.FixedText(2) + "\t";
}

}  // namespace

TFpResultPtr TFpDatecsC::FiscalBonSale(const model::TSale& parSale) {
  const std::string name = model::Trim(parSale.Text1 + " " + parSale.Text2);
  // The tax group letter becomes its digit. The numeric department goes last, after the discount
  // fields.
  return Send(TFpCommand::FiscalBonItem, name + "\t" + VatGroupNumber(parSale.TaxGroup) + "\t" +
                                             parSale.Price.GeneralText() + "\t" + parSale.Quantity.GeneralText() +
                                             "\t" + DiscountFields(parSale.Modifier) +
                                             std::to_string(parSale.Department) + "\t");
}

// Print, no display.
TFpResultPtr TFpDatecsC::FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) {
  // A modifier adds its type and value after the two fixed fields, or "0\t\t" when there is none.
  return Send(TFpCommand::FiscalBonSubtotal, "1\t0\t" + DiscountFields(parModifier));
}

TFpResultPtr TFpDatecsC::FiscalBonTextLine(const std::string& parText) {
  return Send(TFpCommand::FiscalBonTextLine, parText + "\t");
}

TFpResultPtr TFpDatecsC::FiscalBonTotal(const std::string&, const std::string&, const std::string& parPaymentCode,
                                        const model::TDecimal& parAmount) {
  std::string data = parPaymentCode + "\t";
  // A zero amount leaves the amount field empty: cash with zero gives "0\t\t".
  if (!parAmount.IsZero()) data += parAmount.GeneralText();
  return Send(TFpCommand::FiscalBonTotal, data + "\t");
}

// The close reply carries the receipt number in its second field.
TFpResultPtr TFpDatecsC::FiscalBonEnd() {
  auto result = Send(TFpCommand::FiscalBonEnd, "");
  // Fewer than two fields leaves FpBonNo as the exchange set it.
  const auto fields = model::SplitAll(result->ResponseRaw, "\t");
  if (fields.size() >= 2) result->FpBonNo = fields[1];
  // The extra status request runs only when mReadsForReturnFile is set, and it costs a second
  // exchange.
  if (!mReadsForReturnFile) return result;
  TFpResultPtr status = GetStatus(false);
  result->FpNo = status->FpNo;
  result->FpMem = status->FpMem;
  return result;
}

// "0" brings cash in, "1" takes it out; the amount goes without its sign.
TFpResultPtr TFpDatecsC::CashInOut(const model::TDecimal& parAmount) {
  // -50 gives "1\t" followed by the text of 50 and a TAB, while 20 gives "0\t" followed by the
  // text of 20 and a TAB.
  const std::string data =
      std::string(parAmount.IsNegative() ? "1" : "0") + "\t" + parAmount.Abs().GeneralText() + "\t";
  auto result = Send(TFpCommand::CashInOut, data);
  // The first field is the device's error code. Without one (no answer), or with a device error
  // already reported, the exchange's own result says more than the refusal text would.
  if (result->ResponseRaw.empty() || result->ResultType != model::fprOk) return result;
  // Any first field other than "0" is a refusal; the shared refusal text replaces the reply.
  if (model::SplitAll(result->ResponseRaw, "\t").front() != "0") {
    result->ResultType = model::fprError;
    result->ResultText = protocol::kCashRefusedText;
  }
  return result;
}

TFpResultPtr TFpDatecsC::CashRead() {
  // The same 46h code as CashInOut; the "0\t0\t" data selects the sum read. TakeCashSum parses the
  // reply, splitting on TAB, with "0" passed as its success code.
  auto result = Send(TFpCommand::CashSumGet, "0\t0\t");
  protocol::TakeCashSum(*result, "\t", "0");
  return result;
}

TFpResultPtr TFpDatecsC::ReadReceiptState(model::TReceiptState& parState) {
  return ReadDatecsCReceiptState(*this, parState);
}

TFpResultPtr TFpDatecsC::PrintDuplicate() {
  auto result = Send(TFpCommand::DuplicatePrint, "");
  // The same nonzero-first-field rule as CashInOut, but the raw reply goes into the text and
  // non-OK results stay as they are.
  if (result->ResultType == model::fprOk && model::SplitAll(result->ResponseRaw, "\t").front() != "0") {
    result->ResultType = model::fprError;
    result->ResultText = "The device refused the duplicate: " + result->ResponseRaw;
  }
  return result;
}

// X and Z reports share code 45h; only the "X" or "Z" field tells them apart.
TFpResultPtr TFpDatecsC::XReport() { return Send(TFpCommand::XReport, "X\t"); }

TFpResultPtr TFpDatecsC::ZReport() { return Send(TFpCommand::ZReport, "Z\t"); }

}  // namespace devices
