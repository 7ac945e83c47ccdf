/*
 * Family B counterpart of family A. It has its own 23-row status table, the DP/WP model list, two
 * receipt-open bits, default password "0" and storno reasons "0", "1", "2". Fields are
 * comma-separated as in family A, but the sale number sits before the fixed "1" field in openings,
 * and the storno reason is its own field. The recipient is TAB-separated, with each text cut to
 * length. Its reply goes through PassOrFail, so a reply starting with 'F' becomes an error.
 * Invoice and credit-note openings read the invoice range first and then send the opening through
 * OpenAfterRange.
 */
#include "devices/datecs_b.h"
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
// Raw recipient command code, sent through SendCode.
constexpr std::uint8_t kRecipient = 0x39;

// In device order; status byte 3 carries nothing this family reports.
constexpr TStatusRow kStatusBits[] = {
    {"0.5", false, "(0.5) Обща грешка - това е OR на всички грешки, маркирани с ‘#’."},
    {"0.3", false, "(0.3) Не е свързан клиентски дисплей."},
    {"0.2", false, "(0.2) Не е сверен часовника.", M::ClockNotSet},
    {"0.1", true, "(0.1#) # Кодът на получената команда е невалиден.", M::InvalidCommand},
    {"0.0", true, "(0.0#) # Получените данни имат синктактична грешка.", M::SyntaxError},
    {"1.6", false, "(1.6) Вграденият данъчен терминал не отговаря."},
    {"1.5", false, "(1.5) Има неизпратени документи за повече от настроеното време за предупреждение"},
    {"1.1", true, "(1.1#) # Изпълнението на командата не е позволено в текущия фискален режим.", M::CommandNotAllowed},
    {"1.0", false,
     "(1.0) При изпълнение на командата се е получило препълване на някои полета от сумите. Статус 1.1 също ще се установи и командата няма да предизвика промяна на данните в ФУ.", M::Overflow},
    {"2.5", false, "(2.5) Отворен е служебен бон."},
    {"2.4", false, "(2.4) Близък край на КЛЕН (по-малко от 10 MB от КЛЕН свободни).", M::JournalNearlyFull},
    {"2.3", false, "(2.3) Отворен е фискален бон.", M::ReceiptOpen},
    {"2.2", false, "(2.2) Край на КЛЕН (по-малко от 1 MB от КЛЕН свободни).", M::JournalFull},
    {"2.0", true,
     "(2.0#) # Свършила е хартията. Ако се вдигне този флаг по време на команда, свързана с печат, то командата е отхвърлена и не е променила състоянието на ФУ.", M::PaperOut},
    {"4.5", false, "(4.5) OR на всички грешки, маркирани с ‘*’ от байтове 4 и 5."},
    {"4.4", true, "(4.4*) * ФП е пълна.", M::FiscalMemoryFull},
    {"4.3", false, "(4.3) Има място за по-малко от 50 записа във ФП.", M::FiscalMemoryNearlyFull},
    {"4.2", false, "(4.2) Зададени са индивидуален номер на ФУ и номер на ФП."},
    {"4.1", false, "(4.1) Зададен е ЕИК."},
    {"4.0", true, "(4.0*) * Грешка при запис във фискалната памет.", M::FiscalMemoryWriteError},
    {"5.4", false, "(5.4) Зададени са поне веднъж данъчните ставки."},
    {"5.3", false, "(5.3) ФУ е във фискален режим."},
    {"5.1", false, "(5.1) ФП е форматирана."},
};
// Fails the build if the 23-row count and the table drift apart.
static_assert(std::size(kStatusBits) == 23);

}  // namespace

// Fiscal receipt (2.3) or service receipt (2.5) open.
TFpDatecsB::TFpDatecsB(const support::TContext& parContext)
    : TFpDatecsAB(parContext, "|DP-05|DP-25|DP-35|WP-50|DP-150|", {"2.3", "2.5"}) {
  // This virtual call from the constructor resolves to this class's InitVendorData.
  InitVendorData();
  FpType = model::TFpDeviceType::DatecsB;
  // Depends on FpType, set on the line above.
  mPaymentTypeCodes = PaymentTypeCodes(FpType);
  // Default password "0"; storno reason codes "0" (error), "1" (return), "2" (decrease).
  InitDatecsTables("0", "0", "1", "2");
}

// Fills mStatusList, which PreviousReplyHadBonOpen and DecodeStatusBytes read.
void TFpDatecsB::InitVendorData() { AddStatusRows(mStatusList, kStatusBits); }

// The sale number, when there is one, comes before the "1".
TFpResultPtr TFpDatecsB::FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp) {
  // Operator "1", password "0" and sale "U" give "1,0,U,1"; without a sale number the data is
  // "1,0,1".
  std::string data = parOperatorCode + "," + parOperatorPassword + ",";
  if (!parUnp.empty()) data += parUnp + ",";
  data += "1";
  return Send(TFpCommand::FiscalBonStart, data);
}

TFpResultPtr TFpDatecsB::FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                         const std::string& parUnp, const std::string& parStornoReason,
                                         const std::string& parStornoDocNo,
                                         const model::TDateTimeParts& parStornoDocDateTime,
                                         const std::string& parStornoFpMem) {
  // The sale number field is always present, so an empty one gives "1,0,,1,...". The reason is a
  // separate field here, not glued to the document number.
  std::string data = parOperatorCode + "," + parOperatorPassword + "," + parUnp + ",1," + parStornoReason + "," +
                     parStornoDocNo + "," + DatecsStornoDateTime(parStornoDocDateTime) + "," + parStornoFpMem;
  return Send(TFpCommand::FiscalBonStorno, data);
}

// The number comes from the range read before the opening.
TFpResultPtr TFpDatecsB::FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                          const std::string& parUnp, const model::TRecipient&) {
  // "1,I" is appended inside the lambda, giving "1,0,U,1,I", or "1,0,1,I" without a sale number.
  std::string data = parOperatorCode + "," + parOperatorPassword + ",";
  if (!parUnp.empty()) data += parUnp + ",";
  // The range read runs first, as an argument. The lambda captures data by reference and must be
  // called before the function returns.
  return OpenAfterRange(ReadInvoiceRange(), [&] { return Send(TFpCommand::FiscalBonStart, data + "1,I"); });
}

// The reversed document's time as DDMMYYhhmmss; no free text.
TFpResultPtr TFpDatecsB::FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                             const std::string& parReasonCode, const model::TStornoOpening& parOpen) {
  // "I" and the invoice number are separate fields after the fiscal memory number, and the data
  // ends with a comma. For example: "1,0,U,1,1,123," then the time, ",", memory number, ",I,",
  // invoice number, ",".
  const std::string data = parOperatorCode + "," + parOperatorPassword + "," + parOpen.UniqueSaleNumber + ",1," +
                           parReasonCode + "," + parOpen.DocumentNo + "," +
                           model::FormatDateTime(parOpen.DocumentDateTime, "DDMMYYHHNNSS") + "," +
                           parOpen.FiscalMemoryNo + ",I," + parOpen.InvoiceNo + ",";
  return OpenAfterRange(ReadInvoiceRange(), [&] { return Send(TFpCommand::FiscalBonStorno, data); });
}

// Names up to 36 characters; address and city are the address's two lines.
TFpResultPtr TFpDatecsB::FiscalBonRecipient(const model::TRecipient& parRecipient) {
  const model::TRecipient& r = parRecipient;
  // The identifier is not cut; the other texts are cut to 36, and the VAT number to 14. Address
  // and City are joined by "\n" instead of a TAB.
  const std::string data = r.Identifier + "\t" + IdentifierTypeCode(r.IdentifierType) + "\t" + CutTo(r.Issuer, 36) +
                           "\t" + CutTo(r.Receiver, 36) + "\t" + CutTo(r.Name, 36) + "\t" + CutTo(r.VatNumber, 14) +
                           "\t" + CutTo(r.Address, 36) + "\n" + CutTo(r.City, 36);
  // PassOrFail turns an OK reply starting with 'F' into an error naming the recipient.
  return PassOrFail(SendCode(kRecipient, data), "the recipient");
}

}  // namespace devices
