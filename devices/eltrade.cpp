/*
 * Implements the Eltrade fiscal printer driver on the shared framed engine. The constructor sets
 * the status-bit rows, the command table, the 15h and 16h result codes and the layout of the
 * diagnostic reply. Each receipt operation builds comma-separated data and sends it through Send,
 * which looks up the code in the table, or through SendCode, which takes a raw code. Invoices and
 * credit notes first read their number range with 42h and open the document only through
 * OpenAfterRange. DecodeStatusBytes derives the open-receipt flag from two status bits and then
 * runs the base decoding.
 */
#include "devices/eltrade.h"

#include <iterator>

#include "devices/invoice_fields.h"
#include "devices/receipt_codes.h"
#include "devices/receipt_state.h"
#include "devices/status_rows.h"
#include "model/date_time.h"
#include "model/device_info.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace devices {

using driver::TFpResultPtr;
using model::TFpCommand;
using model::TFpResult;
using model::TFpUtil;

namespace {

using M = model::TStatusMeaning;
// Not in the command table: FiscalBonRecipient sends it directly through SendCode.
constexpr std::uint8_t kRecipient = 0x39;
// Also used only through SendCode. The data is "S" for the credit-note range and empty for the
// invoice range.
constexpr std::uint8_t kInvoiceRange = 0x42;

// In device order. A receipt and a storno receipt are opened by the same command.
const TCommandRow kCommands[] = {
    {TFpCommand::DateTimeGet, 0x3E},
    {TFpCommand::DateTimeSet, 0x3D},
    {TFpCommand::FiscalBonStart, 0x90},
    {TFpCommand::FiscalBonStorno, 0x90},
    {TFpCommand::FiscalBonItem, 0x31},
    {TFpCommand::FiscalBonSubtotal, 0x33},
    {TFpCommand::FiscalBonTotal, 0x35},
    {TFpCommand::FiscalBonTextLine, 0x36},
    {TFpCommand::FiscalBonEnd, 0x38},
    {TFpCommand::FiscalBonCancel, 0x3C},
    {TFpCommand::DiagnosticInfoGet, 0x5A},
    {TFpCommand::FiscalBonNumberGet, 0x71},
    {TFpCommand::XReport, 0x45},
    {TFpCommand::ZReport, 0x45},
    {TFpCommand::CashInOut, 0x46},
    {TFpCommand::CashSumGet, 0x46},
    {TFpCommand::DuplicatePrint, 0x6D},
    {TFpCommand::PaymentMethodCash, "P"},
    {TFpCommand::PaymentMethodCard, "L"},
    {TFpCommand::PaymentMethodDelayed, "N"},
    {TFpCommand::StornoReasonError, "O"},
    {TFpCommand::StornoReasonReturn, "R"},
    {TFpCommand::StornoReasonDecrease, "T"},
};

// All 48 bits, in device order. The device documentation cuts seven texts after 67 characters,
// in mid-word; they are kept as the device documents them.
constexpr TStatusRow kStatusBits[] = {
    {"0.7", false, "(0.7) Резервиран – винаги е 1.", M::Unused},
    {"0.6", false, "(0.6) Отворен е капакът на принтера.", M::CoverOpen},
    {"0.5", true, "(0.5) Обща грешка - това е OR на всички грешки, маркирани с ‘#’."},
    {"0.4", true, "(0.4) # Механизмът на печатащото устройство има неизправност.", M::PrinterFault},
    {"0.3", false, "(0.3) Не е свързан клиентски дисплей."},
    {"0.2", false, "(0.2) Часовникът не е установен.", M::ClockNotSet},
    {"0.1", true, "(0.1) # Кодът на получената команда е невалиден.", M::InvalidCommand},
    {"0.0", true, "(0.0) # Получените данни имат синтактична грешка.", M::SyntaxError},
    {"1.7", false, "(1.7) Резервиран – винаги е 1.", M::Unused},
    {"1.6", false, "(1.6) Вграденият данъчен терминал не отговаря."},
    {"1.5", false, "(1.5) Отворен е служебен бон за печат на завъртян на 90 градуса тек"},
    {"1.4", true, "(1.4) # Установено е разрушаване на съдържанието на оперативната па", M::RamFault},
    {"1.3", true, "(1.3) # Слаба батерия (Часовникът за реално време е в състояние RES", M::LowBattery},
    {"1.2", true, "(1.2) # Извършено е зануляване на оперативната памет.", M::RamReset},
    {"1.1", true, "(1.1) # Изпълнението на командата не е позволено в текущия фискален", M::CommandNotAllowed},
    {"1.0", false, "(1.0) При изпълнение на командата се е получило препълване на някои", M::Overflow},
    {"2.7", false, "(2.7) Резервиран – винаги е 1.", M::Unused},
    {"2.6", false, "(2.6) Не се използва.", M::Unused},
    {"2.5", false, "(2.5) Отворен е служебен бон."},
    {"2.4", false, "(2.4) Близък край на КЛЕН (по-малко от 10 MB от КЛЕН свободни).", M::JournalNearlyFull},
    {"2.3", false, "(2.3) Отворен е фискален бон.", M::ReceiptOpen},
    {"2.2", false, "(2.2) Край на КЛЕН (по-малко от 1 MB от КЛЕН свободни).", M::JournalFull},
    {"2.1", false, "(2.1) Останала е малко хартия.", M::PaperLow},
    {"2.0", true, "(2.0) # Свършила е хартията. Ако се вдигне този флаг по време на ко", M::PaperOut},
    {"3.7", false, "(3.7) Резервиран – винаги е 1.", M::Unused},
    {"3.6", false, "(3.6) Състояние на Sw7."},
    {"3.5", false, "(3.5) Състояние на Sw6."},
    {"3.4", false, "(3.4) Състояние на Sw5."},
    {"3.3", false, "(3.3) Състояние на Sw4."},
    {"3.2", false, "(3.2) Състояние на Sw3."},
    {"3.1", false, "(3.1) Състояние на Sw2."},
    {"3.0", false, "(3.0) Състояние на Sw1."},
    {"4.7", false, "(4.7) Резервиран – винаги е 1.", M::Unused},
    {"4.6", false, "(4.6) Не се използва.", M::Unused},
    {"4.5", true, "(4.5) OR на всички грешки, маркирани с ‘*’ от байтове 4 и 5."},
    {"4.4", true, "(4.4) * Фискалната памет е пълна.", M::FiscalMemoryFull},
    {"4.3", false, "(4.3) Има място за по-малко от 50 записа във ФП.", M::FiscalMemoryNearlyFull},
    {"4.2", false, "(4.2) Зададени са индивидуален номер на принтера и номер на фискалн"},
    {"4.1", false, "(4.1) Зададен е ЕИК."},
    {"4.0", true, "(4.0) * Има грешка при запис във фискалната памет.", M::FiscalMemoryWriteError},
    {"5.7", false, "(5.7) Резервиран – винаги е 1.", M::Unused},
    {"5.6", false, "(5.6) Не се използва.", M::Unused},
    {"5.5", false, "(5.5) Грешка при четене от фискалната памет.", M::FiscalMemoryReadError},
    {"5.4", false, "(5.4) Зададени са поне веднъж данъчните ставки."},
    {"5.3", false, "(5.3) Принтерът е във фискален режим."},
    {"5.2", true, "(5.2) * Последният запис във фискалната памет не е успешен.", M::FiscalMemoryWriteError},
    {"5.1", false, "(5.1) Фискалната памет е форматирана."},
    {"5.0", true, "(5.0) * Фискалната памет е установена в режим READONLY (заключена)", M::FiscalMemoryReadOnly},
};
// Six status bytes of eight bits each make 48 rows. Adding or dropping a row stops the build
// instead of shifting every later bit name.
static_assert(std::size(kStatusBits) == 48);

// The diagnostic reply has seven fields; the last two are the device and fiscal-memory numbers.
constexpr driver::TStatusLayout kStatusLayout{.Request = TFpCommand::DiagnosticInfoGet,
                                              .Separator = ",",
                                              .FieldCount = 7,
                                              .DeviceNoField = 5,
                                              .FiscalMemoryNoField = 6};

}  // namespace

// Sets the status rows, device type, payment codes, framing limits and tables before any command
// can be sent.
TFpEltrade::TFpEltrade(const support::TContext& parContext) : TFPBaisicDaisyDatecs(parContext) {
  InitVendorData();
  FpType = model::TFpDeviceType::Eltrade;
  // Depends on FpType, so it must stay after the assignment above.
  mPaymentTypeCodes = PaymentTypeCodes(FpType);
  // 5Fh is the span 7Fh − 20h of that sequence-byte range.
  mMaxSequenceNo = 0x5F;  // the Datecs A/B framing: sequence bytes 20h-7Fh
  mFpVendorLetters = "ED";
  mDefaultOperatorCode = "1";
  // No Eltrade operation sends the password.
  mDefaultPassword = "0";
  // Several operations share one code: receipt and storno use 90h, X and Z reports use 45h, and
  // cash moves and the cash read use 46h. The rows therefore map operations to codes, not codes
  // back to operations.
  AddCommandRows(mCommandTable, kCommands);
  // A 15h reply becomes a command error and a 16h reply a wait.
  mResultTable.Add(model::fprCommandError, 0x15);
  mResultTable.Add(model::fprWait, 0x16);
  // The diagnostic reply is split on "," into seven fields. Zero-based indices 5 and 6 are its
  // last two.
  mStatusLayout = kStatusLayout;
}

// These rows give the bit names, such as "2.3", that DecodeStatusBytes tests with StatusBitIsSet.
void TFpEltrade::InitVendorData() { AddStatusRows(mStatusList, kStatusBits); }

// The password is ignored.
TFpResultPtr TFpEltrade::FiscalBonStart(const std::string& parOperatorCode, const std::string&,
                                        const std::string& parUnp) {
  std::string data = parOperatorCode + ",";
  // The sale number and its comma are added only when it is given. Operator "1" gives "1,", and
  // with sale number "U" it gives "1,U,".
  if (!parUnp.empty()) data += parUnp + ",";
  return Send(TFpCommand::FiscalBonStart, data);
}

// "S" after the sale number makes the receipt a storno one; the document time is ISO-like, "T" between date and time.
namespace {

// Shared by storno receipts and credit notes, so both keep the same field order.
std::string StornoData(const std::string& parOperatorCode, const std::string& parUnp, const std::string& parReason,
                       const std::string& parDocNo, const model::TDateTimeParts& parDocDateTime,
                       const std::string& parFpMem) {
  // The fiscal-memory number comes before the reason, unlike the parameter order. The result is
  // operator, sale number, "S", fiscal memory, reason, document number, then the time. For
  // example, "1", "U", "R", "5", "M" give "1,U,S,M,R,5," followed by the formatted time.
  return parOperatorCode + "," + parUnp + ",S," + parFpMem + "," + parReason + "," + parDocNo + "," +
         model::FormatDateTime(parDocDateTime, "YYYY-MM-DDTHH:NN:SS");
}

}  // namespace

TFpResultPtr TFpEltrade::FiscalBonStorno(const std::string& parOperatorCode, const std::string&,
                                         const std::string& parUnp, const std::string& parStornoReason,
                                         const std::string& parStornoDocNo,
                                         const model::TDateTimeParts& parStornoDocDateTime,
                                         const std::string& parStornoFpMem) {
  // Sent under FiscalBonStorno, which the table maps to 90h, the same code as a plain receipt.
  // Only the "S" field tells them apart.
  return Send(TFpCommand::FiscalBonStorno, StornoData(parOperatorCode, parUnp, parStornoReason, parStornoDocNo,
                                                      parStornoDocDateTime, parStornoFpMem));
}

// Texts go as given; the group letter is glued to the price.
TFpResultPtr TFpEltrade::FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                       const std::string& parDepartment, const model::TDecimal& parPrice,
                                       const model::TDecimal& parQuantity) {
  // The tab ends the text. Department "А" with price text "2" and quantity text "3" gives
  // "...\tА2*3".
  return Send(TFpCommand::FiscalBonItem, parText1 + "\n" + parText2 + "\t" + parDepartment + parPrice.GeneralText() +
                                             "*" + parQuantity.GeneralText());
}

// The manuals put ";" before an amount (one other driver sends "$" for this family).
TFpResultPtr TFpEltrade::FiscalBonSale(const model::TSale& parSale) {
  // A sale goes out with the item command (31h). FramedSaleData puts ";" before an amount.
  return Send(TFpCommand::FiscalBonItem, FramedSaleData(parSale, parSale.Price, parSale.Quantity, ';'));
}

TFpResultPtr TFpEltrade::FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) {
  // The same ";" marker is used for the subtotal's modifier.
  return Send(TFpCommand::FiscalBonSubtotal, FramedSubtotalData(parModifier, ';'));
}

TFpResultPtr TFpEltrade::ReadInvoiceRange(bool parCreditNotes) {
  // The range reply is split on ",". The last argument describes the command and the reply fields
  // CheckInvoiceRange expects.
  return CheckInvoiceRange(SendCode(kInvoiceRange, parCreditNotes ? "S" : ""), ",", 0,
                           parCreditNotes ? "command 42h with S (the credit notes' own range: S, first and last number)"
                                          : "command 42h (first and last number)");
}

// The password and the recipient are unused here; FiscalBonRecipient sends the recipient with 39h.
TFpResultPtr TFpEltrade::FiscalBonInvoice(const std::string& parOperatorCode, const std::string&,
                                          const std::string& parUnp, const model::TRecipient&) {
  // Unlike FiscalBonStart, the sale number and its comma are always sent, even when empty.
  // Operator "1" with sale number "U" gives "1,U,I".
  return OpenAfterRange(ReadInvoiceRange(false),
                        [&] { return Send(TFpCommand::FiscalBonStart, parOperatorCode + "," + parUnp + ",I"); });
}

// The storno layout with the reversed invoice's number after the document time.
TFpResultPtr TFpEltrade::FiscalBonCreditNote(const std::string& parOperatorCode, const std::string&,
                                             const std::string& parReasonCode, const model::TStornoOpening& parOpen) {
  // The storno fields with the opening's sale number as the sale number, then "," and the reversed
  // invoice's number. The data is built before the credit-note range (42h "S") is read.
  const std::string data = StornoData(parOperatorCode, parOpen.UniqueSaleNumber, parReasonCode, parOpen.DocumentNo,
                                      parOpen.DocumentDateTime, parOpen.FiscalMemoryNo) +
                           "," + parOpen.InvoiceNo;
  // The lambda captures data by reference, so it must be called within this function while data is
  // still alive.
  return OpenAfterRange(ReadInvoiceRange(true), [&] { return Send(TFpCommand::FiscalBonStorno, data); });
}

// EIK up to 10 characters, names 26, VAT number 14, the address in two lines of 36.
TFpResultPtr TFpEltrade::FiscalBonRecipient(const model::TRecipient& parRecipient) {
  // The limits follow HashMarkedRecipient's field order: EIK, names, VAT number and the two
  // address lines.
  return SendCode(kRecipient, HashMarkedRecipient(parRecipient, {10, 26, 14, 36, 36}));
}

// The flag reports the receipt state as the previous reply left it.
// The manual does not say how Amount and Tender are written; whole numbers are read as the Datecs
// printers write them, in stotinki.
driver::TFpResultPtr TFpEltrade::ReadReceiptState(model::TReceiptState& parState) {
  // With cents as the whole-number unit, a whole amount 150 reads as 1.50.
  return ReadFramedReceiptState(*this, parState, TWholeAmounts::Cents);
}

void TFpEltrade::DecodeStatusBytes(TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) {
  // A receipt counts as open while either the fiscal receipt bit (2.3) or the service receipt bit
  // (2.5) is set.
  Result.FpIsBonOpen = mStatusList.StatusBitIsSet("2.3") || mStatusList.StatusBitIsSet("2.5");
  TFPBaisicDaisyDatecs::DecodeStatusBytes(Result, parStatus, parCount);
}

}  // namespace devices
