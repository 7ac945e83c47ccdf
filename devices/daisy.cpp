/*
 * Builds the Daisy driver on the shared framed engine. The constructor fills the command, result
 * and status tables and the diagnostic reply layout. Most receipt methods then join their fields
 * into one data text and send it under a command from the table or a raw code. Receipt, storno,
 * invoice and credit-note openings all use the receipt-open code; after the UNP, a tab and a
 * letter choose storno, invoice or credit note. Status decoding does three things in order: it
 * turns status byte 3 into a device error number, looked up in a table built once and shared by
 * every instance; it records the receipt-open flag; and it hands the bytes to the engine.
 */
#include "devices/daisy.h"

#include <iterator>

#include "devices/invoice_fields.h"
#include "devices/receipt_codes.h"
#include "devices/receipt_state.h"
#include "devices/status_rows.h"
#include "model/date_time.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace devices {

using model::TFpCommand;
using model::TFpResult;
using model::TFpUtil;

namespace {

// This code has no row in the command table, so FiscalBonSale sends it through SendCommand
// directly.
constexpr int kDepartmentSale = 0x8A;
// FiscalBonRecipient sends both codes with SendCode: first it reads the receipt sums, then it
// sends the recipient.
constexpr std::uint8_t kRecipient = 0x39;
constexpr std::uint8_t kReceiptSums = 0x67;
using M = model::TStatusMeaning;

// A storno receipt is opened with the receipt-open code and its own data layout, so there is
// no storno row; neither are there rows for the device number or QR data.
const TCommandRow kCommands[] = {
    {TFpCommand::DateTimeGet, 0x3E},
    {TFpCommand::DateTimeSet, 0x3D},
    {TFpCommand::FiscalBonStart, 0x30},
    {TFpCommand::FiscalBonItem, 0x31},
    {TFpCommand::FiscalBonSubtotal, 0x33},
    {TFpCommand::FiscalBonTotal, 0x35},
    {TFpCommand::FiscalBonTextLine, 0x36},
    {TFpCommand::FiscalBonEnd, 0x38},
    {TFpCommand::FiscalBonCancel, 0x82},
    {TFpCommand::DiagnosticInfoGet, 0x5A},
    {TFpCommand::FiscalBonNumberGet, 0x71},
    {TFpCommand::XReport, 0x45},
    {TFpCommand::ZReport, 0x45},
    {TFpCommand::ReportPeriodShort, 0x4F},
    {TFpCommand::CashInOut, 0x46},
    {TFpCommand::CashSumGet, 0x46},
    {TFpCommand::DuplicatePrint, 0x6D},
    {TFpCommand::PaymentMethodCash, "P"},
    {TFpCommand::PaymentMethodCard, "C"},
    {TFpCommand::PaymentMethodDelayed, "N"},
    {TFpCommand::StornoReasonError, "1"},
    {TFpCommand::StornoReasonReturn, "0"},
    {TFpCommand::StornoReasonDecrease, "2"},
};

// "3" is the whole status byte 3, the device error number; the other codes are "byte.bit".
const TStatusRow kStatusRows[] = {
    {"0.5", false, "(0.5) OR на всички грешки с * от байтове 0, 1, 2 – обща грешка"},
    {"0.4", true, "(0.4*) Грешка на печатащото устройство", M::PrinterFault},
    {"0.3", false, "(0.3) Няма външен дисплей"},
    {"0.2", false, "(0.2) Не са въведени дата и час", M::ClockNotSet},
    {"0.1", true, "(0.1*) Невалидна команда", M::InvalidCommand},
    {"0.0", true, "(0.0*) Синтактична грешка", M::SyntaxError},
    {"1.6", false, "(1.6) Грешна парола", M::WrongPassword},
    {"1.5", false, "(1.5) Грешка в cutter", M::CutterFault},
    {"1.4", true, "(1.4*) Не се използва", M::Unused},
    {"1.3", true, "(1.3*) Не се използва", M::Unused},
    {"1.2", true, "(1.2*) Нулиран RAM", M::RamReset},
    {"1.1", true, "(1.1*) Неразрешена команда в текущия режим", M::CommandNotAllowed},
    {"1.0", false, "(1.0) Препълване на някои полета в сумите", M::Overflow},
    {"2.6", false, "(2.6) Разрешен печат на документ"},
    {"2.5", false, "(2.5) Отворен е нефискален бон", M::None},
    {"2.4", false, "(2.4) Малко хартия(контролна лента)", M::PaperLow},
    {"2.3", false, "(2.3) Отворен е фискален бон", M::ReceiptOpen},
    {"2.2", false, "(2.2) Няма хартия (контролна лента)", M::PaperOut},
    {"2.1", false, "(2.1) Малко хартия", M::PaperLow},
    {"2.0", true, "(2.0*) Няма хартия", M::PaperOut},
    {"3", true, "(3.0-3.6) Номер на грешка на ФУ"},
    {"4.5", false, "(4.5) OR на всички грешки с * от байтове 4 и 5– обща грешка"},
    {"4.4", true, "(4.4*) Пълна ФП", M::FiscalMemoryFull},
    {"4.3", false, "(4.3) Място за по–малко от 50 записа във ФП", M::FiscalMemoryNearlyFull},
    {"4.2", false, "(4.2) Грешен запис във ФП", M::FiscalMemoryWriteError},
    {"4.1", false, "(4.1) Проблем в данъчния терминал"},
    {"4.0", true, "(4.0*) Грешка при запис във ФП", M::FiscalMemoryWriteError},
    {"5.6", false, "(5.6) Готова ФП"},
    {"5.5", false, "(5.5) Програмирани са инд. номер на ФУ и номер на ФП"},
    {"5.4", false, "(5.4) Зададени данъчни ставки"},
    {"5.3", false, "(5.3) ФУ е въведено в експлоатация"},
    {"5.2", true, "(5.2*) Не се използва", M::Unused},
    {"5.1", false, "(5.1) Не се използва", M::Unused},
    {"5.0", true, "(5.0*) Препълнена ФП", M::FiscalMemoryFull},
};
// There are 34 rows: six for byte 0, seven each for bytes 1, 2 and 5, six for byte 4 and one for
// byte 3. Adding or removing a row stops the build until this count is changed. The flag is true
// on exactly the starred rows and on row 3.
static_assert(std::size(kStatusRows) == 34);

// The diagnostic reply is model, version, date, checksum, device number, fiscal-memory number.
constexpr driver::TStatusLayout kStatusLayout{.Request = TFpCommand::DiagnosticInfoGet,
                                              .Separator = ",",
                                              .FieldCount = 6,
                                              .DeviceNoField = 4,
                                              .FiscalMemoryNoField = 5};

// InitVendorData sets this as the resolve suggestion of bit 1.1, the command-not-allowed bit.
const char* const kWrongModeAdvice =
    "Проверете дали апаратът е в режим PC. Проверете паролата на оператора. Проверете има ли неприключен бон - "
    "откажете го с VOID. Проверете пускан ли е отчет с нулиране.";

}  // namespace

// InitVendorData runs first, and FpType is set before PaymentTypeCodes reads it. The remaining
// defaults, tables and layout follow.
TFPDaisy::TFPDaisy(const support::TContext& parContext) : TFPBaisicDaisyDatecs(parContext) {
  InitVendorData();
  FpType = model::TFpDeviceType::Daisy;
  mPaymentTypeCodes = PaymentTypeCodes(FpType);
  mFpVendorLetters = "DY";
  mDefaultOperatorCode = "1";
  mDefaultPassword = "1";
  mDefaultOperatorStornoCode = "20";
  mDefaultStornoPassword = "9999";
  AddCommandRows(mCommandTable, kCommands);
  // Reply bytes 0x15 and 0x16 map to the command-error and wait results.
  mResultTable.Add(model::fprCommandError, 0x15);
  mResultTable.Add(model::fprWait, 0x16);
  mStatusLayout = kStatusLayout;
  ErrorCodes();  // the shared table is built here rather than in the middle of an exchange
}

// Find gives null when the code is not in the list, so the suggestion is set only if row 1.1 was
// added.
void TFPDaisy::InitVendorData() {
  AddStatusRows(mStatusList, kStatusRows);
  if (auto* bit = mStatusList.Find("1.1")) bit->ErrorResolveSuggestion = kWrongModeAdvice;
}

const std::vector<model::TFpError>& TFPDaisy::ErrorCodes() const {
  // This is a function-local static. It is built on the first call, which C++ runs once even with
  // several threads, and is then returned to every instance.
  static const std::vector<model::TFpError> codes = [] {
    std::vector<model::TFpError> all;
    for (const auto& row : DaisyErrorRows()) all.emplace_back(row.Code, row.Text, row.ResolveSuggestions);
    return all;
  }();
  return codes;
}

// The search is linear on exact text, so "05" would not find "5". DecodeStatusBytes passes
// std::to_string output, which has no leading zeros.
const model::TFpError* TFPDaisy::FindError(const std::string& parCode) const {
  for (const auto& error : ErrorCodes())
    if (error.Code == parCode) return &error;
  return nullptr;
}

TFpResultPtr TFPDaisy::FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                      const std::string& parUnp) {
  // The data is code, password and UNP joined by commas; for example, operator "1", password "1"
  // and UNP "X" give "1,1,X".
  return Send(TFpCommand::FiscalBonStart, parOperatorCode + "," + parOperatorPassword + "," + parUnp);
}

TFpResultPtr TFPDaisy::FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                       const std::string& parUnp, const std::string& parStornoReason,
                                       const std::string& parStornoDocNo,
                                       const model::TDateTimeParts& parStornoDocDateTime,
                                       const std::string& parStornoFpMem) {
  // The data is the receipt opening, then a tab, R with the reason ("0", "1" or "2" in the command
  // table), the document number, the document time as DD-MM-YY HH:NN, a tab and the fiscal-memory
  // number.
  const std::string data = parOperatorCode + "," + parOperatorPassword + "," + parUnp + "\tR" + parStornoReason + "," +
                           parStornoDocNo + "," + model::FormatDateTime(parStornoDocDateTime, "DD-MM-YY HH:NN") + "\t" +
                           parStornoFpMem;
  return Send(TFpCommand::FiscalBonStart, data);
}

// Which system parameters hold the range differs between protocol generations (17/18 before 2019,
// 18/19 or 19/20 after), so the pair is a setting and the text says what to check.
std::string TFPDaisy::NoRangeAdvice() const {
  // Without settings, the pair is empty and falls to the default below.
  std::string pair =
      Context().HasSettings() ? model::Trim(Context().Settings().Get("DaisyInvoiceRangeParameters")) : "";
  const auto comma = pair.find(',');
  std::string first = comma == std::string::npos ? "" : model::Trim(pair.substr(0, comma));
  std::string last = comma == std::string::npos ? "" : model::Trim(pair.substr(comma + 1));
  // A missing comma, or a part that is not an integer, falls back to 19 and 20. For example, " 17
  // , 18 " gives 17 and 18, while "18" alone gives 19 and 20.
  if (!model::ParseInteger(first) || !model::ParseInteger(last)) {
    first = "19";
    last = "20";
  }
  return "If the device has no invoice number range, set it on the device: system parameters " + first +
         " (first number) and " + last +
         " (last number). Which parameters hold the range depends on the model and its protocol version (older "
         "devices: 17 and 18, some 18 and 19); check the device's manual and the setting DaisyInvoiceRangeParameters.";
}

TFpResultPtr TFPDaisy::FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp, const model::TRecipient&) {
  auto result = Send(TFpCommand::FiscalBonStart, parOperatorCode + "," + parOperatorPassword + "," + parUnp + "\tI");
  // The advice is added only when the reply is neither ok nor none and no receipt was open before
  // the command. The space is added only when some text is already there.
  if (result->ResultType != model::fprOk && result->ResultType != model::fprNone && !result->FpIsBonOpen)
    result->ResultText += (result->ResultText.empty() ? "" : " ") + NoRangeAdvice();
  return result;
}

// The manual's layout shows a "|" after the C, which looks like a stray character; it is not sent.
TFpResultPtr TFPDaisy::FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                           const std::string& parReasonCode, const model::TStornoOpening& parOpen) {
  // The data is the opening, a tab, C with the invoice number, the reason code, the document
  // number and the time as DD-MM-YY HH:NN:SS, then a tab and the fiscal-memory number.
  const std::string data = parOperatorCode + "," + parOperatorPassword + "," + parOpen.UniqueSaleNumber + "\tC" +
                           parOpen.InvoiceNo + "," + parReasonCode + "," + parOpen.DocumentNo + "," +
                           model::FormatDateTime(parOpen.DocumentDateTime, "DD-MM-YY HH:NN:SS") + "\t" +
                           parOpen.FiscalMemoryNo;
  auto result = Send(TFpCommand::FiscalBonStart, data);
  if (result->ResultType != model::fprOk && result->ResultType != model::fprNone && !result->FpIsBonOpen)
    result->ResultText += (result->ResultText.empty() ? "" : " ") + NoRangeAdvice();
  return result;
}

// The device cuts what is longer than its lines on the right; address and city are two lines.
TFpResultPtr TFPDaisy::FiscalBonRecipient(const model::TRecipient& parRecipient) {
  // The open-invoice check needs at least eleven comma fields, with field 9 equal to 1; field 10
  // gives the number. A failed read returns the sums result itself.
  TFpResultPtr sums = SendCode(kReceiptSums, "");
  if (sums->ResultType != model::fprOk) return sums;
  const auto fields = model::SplitAll(sums->ResponseRaw, ",");
  if (fields.size() < 11 || model::Trim(fields[9]) != "1") {
    sums->ResultType = model::fprError;
    sums->ResultText = "The device reports no invoice open: " + sums->ResponseRaw;
    return sums;
  }
  const model::TRecipient& r = parRecipient;
  // The recipient fields are tab-joined in this fixed order. The invoice number below is set
  // whatever this command returns.
  auto result = SendCode(kRecipient, r.Identifier + "\t" + r.VatNumber + "\t" + r.Issuer + "\t" + r.Receiver + "\t" +
                                         r.Name + "\t" + r.Address + "\t" + r.City);
  // While the invoice is open the counter already holds the next invoice's number.
  result->InvoiceNo = PreviousNumber(fields[10]);
  return result;
}

// The two text lines are joined by a newline, then come a tab and the department, with no
// separator before the price. For example, a price of 1.205 rounds to 1.20 and 1.215 to 1.22, and
// a quantity of 0.3545 rounds to 0.354.
TFpResultPtr TFPDaisy::FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                     const std::string& parDepartment, const model::TDecimal& parPrice,
                                     const model::TDecimal& parQuantity) {
  // Price to cents and quantity to thousandths, ties to the even neighbour, as the device rounds amounts.
  const std::string data = parText1 + "\n" + parText2 + "\t" + parDepartment +
                           parPrice.Rounded(2, model::TRounding::HalfEven).GeneralText() + "*" +
                           parQuantity.Rounded(3, model::TRounding::HalfEven).GeneralText();
  return Send(TFpCommand::FiscalBonItem, data);
}

// A discount or surcharge follows the quantity: "," and a percent, "$" and an amount. A sale in a
// department has its own command, without text: the device prints the department's programmed
// name and sells in the department's tax group.
TFpResultPtr TFPDaisy::FiscalBonSale(const model::TSale& parSale) {
  // Price and quantity are rounded once here and used in either branch.
  const model::TDecimal price = parSale.Price.Rounded(2, model::TRounding::HalfEven);
  const model::TDecimal quantity = parSale.Quantity.Rounded(3, model::TRounding::HalfEven);
  // Department 0 means an ordinary item line built by the shared framed helper, with '$' marking
  // an amount modifier.
  if (parSale.Department == 0)
    return Send(TFpCommand::FiscalBonItem, FramedSaleData(parSale, price, quantity, '$'));
  // The department sale data is the department number, @, the price, * and the quantity, with any
  // modifier appended.
  std::string data = std::to_string(parSale.Department) + "@" + price.GeneralText() + "*" + quantity.GeneralText();
  if (parSale.Modifier) data += ModifierSuffix(*parSale.Modifier, '$');
  auto result = std::make_unique<TFpResult>();
  // The raw code goes through SendCommand because no table row names it. The result is returned
  // whatever its type.
  SendCommand(static_cast<std::uint8_t>(kDepartmentSale), data, *result, false);
  return result;
}

TFpResultPtr TFPDaisy::FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) {
  return Send(TFpCommand::FiscalBonSubtotal, FramedSubtotalData(parModifier, '$'));
}

TFpResultPtr TFPDaisy::ReportPeriodShort(const model::TDateTimeParts& parFrom, const model::TDateTimeParts& parTo) {
  // Both ends are formatted as DDMMYY and joined by a comma.
  return Send(TFpCommand::ReportPeriodShort,
              model::FormatDateTime(parFrom, "DDMMYY") + "," + model::FormatDateTime(parTo, "DDMMYY"));
}

// The amounts are whole stotinki (ten digits) unless written with a point.
TFpResultPtr TFPDaisy::ReadReceiptState(model::TReceiptState& parState) {
  return ReadFramedReceiptState(*this, parState, TWholeAmounts::Cents);
}

void TFPDaisy::DecodeStatusBytes(TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) {
  // Byte 3 is read only when there are more than three status bytes, and its top bit is dropped:
  // 0x85 gives error 5, while 0x80 gives 0, meaning no error.
  const int errorNo = parCount > 3 ? parStatus[3] & 0x7F : 0;
  std::string errorCode, errorText, suggestion;
  if (errorNo > 0) {
    errorCode = std::to_string(errorNo);
    // A known number gives its text, plus a suggestion made of the text and the advice. An unknown
    // number gives a message naming the code and no suggestion.
    if (const model::TFpError* error = FindError(errorCode)) {
      errorText = error->Text;
      suggestion = error->Text + " " + error->ResolveSuggestions;
    } else {
      errorText = "Код на грешка: " + errorCode + ". Не е намерена в списъка с грешки!";
    }
  }
  // This runs on each call, so bit 3 is cleared with empty strings when there is no error.
  mStatusList.SetStatusBit("3", errorNo > 0, errorCode, errorText, suggestion);

  // Read before this reply's bits are applied: the flag tells whether a receipt was open when the
  // command reached the device.
  Result.FpIsBonOpen = mStatusList.StatusBitIsSet("2.3") || mStatusList.StatusBitIsSet("2.5");

  TFPBaisicDaisyDatecs::DecodeStatusBytes(Result, parStatus, parCount);
}

}  // namespace devices
