/*
 * Drives Datecs family A fiscal printers. It builds the comma-separated data for opening fiscal,
 * storno, invoice and credit-note receipts and for the invoice recipient, and it registers this
 * family's status bit table. The constructor gives the shared TFpDatecsAB base the accepted model
 * list and the four status bits that mean a receipt is open. It then fills the status list, sets
 * the device type and payment codes, and installs the command tables with "0000" as default
 * password and "E", "R", "T" as storno reason codes. Invoice and credit-note openings read the
 * invoice range first and pass it, with a lambda that sends the opening, to OpenAfterRange.
 */
#include "devices/datecs_a.h"
#include "devices/receipt_codes.h"
#include "devices/invoice_fields.h"
#include "model/date_time.h"

#include <iterator>

#include "devices/status_rows.h"
#include "model/device_info.h"

namespace devices {

using model::TFpCommand;
using model::TFpResult;

namespace {

using M = model::TStatusMeaning;
// Raw command code for the invoice recipient. It is sent through SendCode rather than looked up in
// the command table.
constexpr std::uint8_t kRecipient = 0x39;

// In device order; status byte 3 carries nothing this family reports.
constexpr TStatusRow kStatusBits[] = {
    {"0.6", false, "(0.6) Отворен е капакът на принтера.", M::CoverOpen},
    {"0.5", false, "(0.5) Обща грешка - това е OR на всички грешки, маркирани с ‘#’."},
    {"0.4", true, "(0.4#) # Механизмът на печатащото устройство има неизправност.", M::PrinterFault},
    {"0.3", false, "(0.3) Не е свързан клиентски дисплей."},
    {"0.2", false, "(0.2) Часовникът не е установен.", M::ClockNotSet},
    {"0.1", true, "(0.1#) # Кодът на получената команда е невалиден.", M::InvalidCommand},
    {"0.0", true, "(0.0#) # Получените данни имат синктактична грешка.", M::SyntaxError},
    {"1.6", false, "(1.6) Вграденият данъчен терминал не отговаря."},
    {"1.5", false, "(1.5) Отворен е служебен бон за печат на завъртян на 90 градуса текст."},
    {"1.4", false, "(1.4) Отворен сторно бон."},
    {"1.3", true, "(1.3#) # Слаба батерия (Часовникът за реално време е в състояние RESET).).", M::LowBattery},
    {"1.2", true, "(1.2#) # Извършено е зануляване на оперативната памет.", M::RamReset},
    {"1.1", true, "(1.1#) # Изпълнението на командата не е позволено в текущия фискален режим.", M::CommandNotAllowed},
    {"1.0", false,
     "(1.0) При изпълнение на командата се е получило препълване на някои полета от сумите. Статус 1.1 също ще се установи и командата няма да предизвика промяна на данните в принтера.", M::Overflow},
    {"2.6", false, "(2.6) Много близък край на КЛЕН (допускат се само определени бонове).", M::JournalNearlyFull},
    {"2.5", false, "(2.5) Отворен е служебен бон."},
    {"2.4", false, "(2.4) Близък край на КЛЕН (по-малко от 10 MB от КЛЕН свободни).", M::JournalNearlyFull},
    {"2.3", false, "(2.3) Отворен е фискален бон.", M::ReceiptOpen},
    {"2.2", false, "(2.2) Край на КЛЕН (по-малко от 1 MB от КЛЕН свободни).", M::JournalFull},
    {"2.1", false, "(2.1) Останала е малко хартия.", M::PaperLow},
    {"2.0", true,
     "(2.0#) # Свършила е хартията. Ако се вдигне този флаг по време на команда, свързана с печат, то командата е отхвърлена и не е променила състоянието на ФУ.", M::PaperOut},
    {"4.6", false, "(4.6) Печатащата глава е прегряла.", M::HeadOverheated},
    {"4.5", false, "(4.5) OR на всички грешки, маркирани с ‘*’ от байтове 4 и 5."},
    {"4.4", true, "(4.4*) * ФП е пълна.", M::FiscalMemoryFull},
    {"4.3", false, "(4.3) Има място за по-малко от 50 записа във ФП.", M::FiscalMemoryNearlyFull},
    {"4.2", false, "(4.2) Зададени са индивидуален номер на ФУ и номер на ФП."},
    {"4.1", false, "(4.1) Зададен е ЕИК."},
    {"4.0", true, "(4.0*) * Грешка при запис във фискалната памет.", M::FiscalMemoryWriteError},
    {"5.5", false, "(5.5) Грешка при четене от фискалната памет.", M::FiscalMemoryReadError},
    {"5.4", false, "(5.4) Зададени са поне веднъж данъчните ставки."},
    {"5.3", false, "(5.3) ФУ е във фискален режим."},
    {"5.2", true, "(5.2*) * Последният запис във фискалната памет не е успешен.", M::FiscalMemoryWriteError},
    {"5.1", false, "(5.1) ФП е форматирана."},
    {"5.0", true, "(5.0*) * Фискалната памет е установена в режим READONLY (заключена).", M::FiscalMemoryReadOnly},
};
// Fails the build if a row is added or removed without updating the count: 34 rows spread over
// status bytes 0, 1, 2, 4 and 5.
static_assert(std::size(kStatusBits) == 34);

}  // namespace

// Fiscal receipt (2.3), service receipt (2.5), rotated-text service receipt (1.5) or storno receipt (1.4) open.
TFpDatecsA::TFpDatecsA(const support::TContext& parContext)
    : TFpDatecsAB(parContext, "|FP-800|FP-2000|FP-650|SK1-21F|SK1-31F|FMP-10|FP-700|", {"2.3", "2.5", "1.5", "1.4"}) {
  // Called from the constructor, this virtual call resolves to this class's own InitVendorData,
  // not to any further override.
  InitVendorData();
  FpType = model::TFpDeviceType::DatecsA;
  // PaymentTypeCodes is keyed by FpType, so FpType must be assigned on the line before.
  mPaymentTypeCodes = PaymentTypeCodes(FpType);
  // Arguments in order: default password, then the storno reason codes for error, return and
  // decrease.
  InitDatecsTables("0000", "E", "R", "T");
}

// Every row of kStatusBits goes into mStatusList, which DecodeStatusBytes and
// PreviousReplyHadBonOpen consult.
void TFpDatecsA::InitVendorData() { AddStatusRows(mStatusList, kStatusBits); }

TFpResultPtr TFpDatecsA::FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp) {
  // The fixed "1" follows the password. Operator "1", password "0000" and sale number "U" give
  // "1,0000,1,U"; with no sale number the data is "1,0000,1".
  std::string data = parOperatorCode + "," + parOperatorPassword + ",1";
  if (!parUnp.empty()) data += "," + parUnp;
  return Send(TFpCommand::FiscalBonStart, data);
}

// The reason code is glued to the document number, and the sale number goes both before and after it.
TFpResultPtr TFpDatecsA::FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                         const std::string& parUnp, const std::string& parStornoReason,
                                         const std::string& parStornoDocNo,
                                         const model::TDateTimeParts& parStornoDocDateTime,
                                         const std::string& parStornoFpMem) {
  // The sale number is written even when empty, leaving empty fields. Operator "1", password
  // "0000", sale "U", reason "R" and document "123" give "1,0000,1,U,R123,U,", then the
  // DDMMYYYYHHNN time, a comma and the fiscal memory number.
  std::string data = parOperatorCode + "," + parOperatorPassword + ",1," + parUnp + "," + parStornoReason +
                     parStornoDocNo + "," + parUnp + "," + DatecsStornoDateTime(parStornoDocDateTime) + "," +
                     parStornoFpMem;
  return Send(TFpCommand::FiscalBonStorno, data);
}

// The number comes from the range read before the opening.
TFpResultPtr TFpDatecsA::FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                          const std::string& parUnp, const model::TRecipient&) {
  // Same layout as FiscalBonStart, with an "I" field after the fixed "1".
  std::string data = parOperatorCode + "," + parOperatorPassword + ",1,I";
  if (!parUnp.empty()) data += "," + parUnp;
  // ReadInvoiceRange runs as an argument, before OpenAfterRange is entered. The lambda captures
  // data by reference, so it must be used before this function returns.
  return OpenAfterRange(ReadInvoiceRange(), [&] { return Send(TFpCommand::FiscalBonStart, data); });
}

// I and the invoice's number after the till; then the storno reference, its time as DDMMYYhhmmss.
TFpResultPtr TFpDatecsA::FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                             const std::string& parReasonCode, const model::TStornoOpening& parOpen) {
  // A reference into parOpen; the sale number is used twice below.
  const std::string& unp = parOpen.UniqueSaleNumber;
  // The invoice number is glued to the "I" with no comma, for example "1,0000,1,I" followed by the
  // invoice digits.
  std::string data = parOperatorCode + "," + parOperatorPassword + ",1,I" + parOpen.InvoiceNo;
  // In the opening part the sale number is optional. The storno part below writes it again
  // unconditionally.
  if (!unp.empty()) data += "," + unp;
  // The reason code is glued to the document number. The time here is two-digit year with seconds
  // (DDMMYYHHNNSS), unlike the DatecsStornoDateTime format used by FiscalBonStorno.
  data += "," + parReasonCode + parOpen.DocumentNo + "," + unp + "," +
          model::FormatDateTime(parOpen.DocumentDateTime, "DDMMYYHHNNSS") + "," + parOpen.FiscalMemoryNo;
  // The credit note goes out as the storno command, after the invoice range read.
  return OpenAfterRange(ReadInvoiceRange(), [&] { return Send(TFpCommand::FiscalBonStorno, data); });
}

// EIK up to 14 characters, names 26, VAT number 14, the address in two lines of 28 and 34.
TFpResultPtr TFpDatecsA::FiscalBonRecipient(const model::TRecipient& parRecipient) {
  // The five limits are given to HashMarkedRecipient in the order of the comment above. The result
  // is returned as the exchange leaves it.
  return SendCode(kRecipient, HashMarkedRecipient(parRecipient, {14, 26, 14, 28, 34}, true));
}

}  // namespace devices
