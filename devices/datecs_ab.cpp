/*
 * Implements what Datecs families A and B share: the common command table, the storno date format,
 * the sale, item and subtotal layouts, the receipt-state and invoice-range reads, the P/F reply
 * check, the model check and the receipt-open flag. A derived constructor passes a "|model|" list
 * and the status codes that mean a receipt is open, then calls InitDatecsTables. That call adds
 * the common commands, the family's own storno reason codes and the result codes 15h and 16h.
 * DecodeStatusBytes reads the open flag from mStatusList before the base decodes the new bytes.
 */
#include "devices/datecs_ab.h"
#include "devices/invoice_fields.h"
#include "devices/receipt_codes.h"
#include "devices/receipt_state.h"
#include "devices/status_rows.h"

#include <utility>

#include "model/date_time.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace devices {

using model::TFpCommand;
using model::TFpResult;
using model::TFpUtil;

namespace {

// In device order; the storno reason codes follow, per family.
const TCommandRow kCommonCommands[] = {
    {TFpCommand::DateTimeGet, 0x3E},
    {TFpCommand::DateTimeSet, 0x3D},
    {TFpCommand::FiscalBonStart, 0x30},
    {TFpCommand::FiscalBonStorno, 0x2E},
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
    {TFpCommand::PaymentMethodCard, "C"},
    {TFpCommand::PaymentMethodDelayed, "N"},
};

// Raw code for the invoice number range. Sent with empty data, it reads the range.
constexpr std::uint8_t kInvoiceRange = 0x42;

}  // namespace

// Four-digit year and minutes, no seconds. This differs from the DDMMYYHHNNSS text both families
// use for credit notes.
std::string DatecsStornoDateTime(const model::TDateTimeParts& parDateTime) {
  return model::FormatDateTime(parDateTime, "DDMMYYYYHHNN");
}

TFpDatecsAB::TFpDatecsAB(const support::TContext& parContext, std::string parModelList,
                         std::initializer_list<const char*> parBonOpenBits)
    : TFPBaisicDaisyDatecs(parContext),
      mModelList(std::move(parModelList)),
      mBonOpenBits(parBonOpenBits.begin(), parBonOpenBits.end()) {
  // 0x5F is 7Fh minus 20h.
  mMaxSequenceNo = 0x5F;  // sequence bytes 20h-7Fh
}

void TFpDatecsAB::InitDatecsTables(const std::string& parDefaultPassword, const char* parStornoError,
                                   const char* parStornoReturn, const char* parStornoDecrease) {
  mFpVendorLetters = "DT";
  mDefaultOperatorCode = "1";
  mDefaultPassword = parDefaultPassword;
  // The common rows go in first. The three storno reason codes then differ per family: A passes
  // "E", "R", "T" and B passes "0", "1", "2".
  AddCommandRows(mCommandTable, kCommonCommands);
  mCommandTable.Add(TFpCommand::StornoReasonError, parStornoError);
  mCommandTable.Add(TFpCommand::StornoReasonReturn, parStornoReturn);
  mCommandTable.Add(TFpCommand::StornoReasonDecrease, parStornoDecrease);
  // A reply code of 15h maps to a command error and 16h to wait.
  mResultTable.Add(model::fprCommandError, 0x15);
  mResultTable.Add(model::fprWait, 0x16);
  // Six comma-separated diagnostic fields: model at 0, device number at 4, fiscal memory number at
  // 5.
  mStatusLayout = kDatecsStatusLayout;
}

TFpResultPtr TFpDatecsAB::FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                        const std::string& parDepartment, const model::TDecimal& parPrice,
                                        const model::TDecimal& parQuantity) {
  // The department letter is glued to the price. Texts "Milk" and "1L" with department "A" give
  // "Milk\n1L\tA", then the price text, "*", then the quantity text.
  return Send(TFpCommand::FiscalBonItem, parText1 + "\n" + parText2 + "\t" + parDepartment + parPrice.GeneralText() +
                                             "*" + parQuantity.GeneralText());
}

// A department takes the group letter's place, followed by a TAB; ";" comes before an amount.
TFpResultPtr TFpDatecsAB::FiscalBonSale(const model::TSale& parSale) {
  // Price and quantity come from the sale itself. ';' is the character placed before an amount.
  return Send(TFpCommand::FiscalBonItem, FramedSaleData(parSale, parSale.Price, parSale.Quantity, ';'));
}

TFpResultPtr TFpDatecsAB::FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) {
  // The same ';' marker as sales.
  return Send(TFpCommand::FiscalBonSubtotal, FramedSubtotalData(parModifier, ';'));
}

// Amount and Tender are signed whole stotinki, nine characters with the sign.
TFpResultPtr TFpDatecsAB::ReadReceiptState(model::TReceiptState& parState) {
  // TWholeAmounts::Cents selects the whole-stotinki reading of Amount and Tender.
  return ReadFramedReceiptState(*this, parState, TWholeAmounts::Cents);
}

TFpResultPtr TFpDatecsAB::ReadInvoiceRange() {
  // The reply is split on ",", and field index 0 is passed to the check. The text describes
  // command 42h for the result CheckInvoiceRange builds.
  return CheckInvoiceRange(SendCode(kInvoiceRange, ""), ",", 0,
                           "command 42h (first and last number; the device takes it the first time, after a RAM "
                           "reset, or once the range is used up)");
}

TFpResultPtr TFpDatecsAB::PassOrFail(TFpResultPtr parResult, const char* parWhat) {
  // Only an OK result whose trimmed raw reply begins with 'F' becomes an error; rfind('F', 0) == 0
  // is a prefix test. " F" trims to "F" and fails, "P" stays OK, an empty reply stays OK, and
  // non-OK results pass through untouched.
  if (parResult->ResultType == model::fprOk && model::Trim(parResult->ResponseRaw).rfind('F', 0) == 0) {
    parResult->ResultType = model::fprError;
    parResult->ResultText = std::string("The device refused ") + parWhat + ": " + parResult->ResponseRaw;
  }
  return parResult;
}

bool TFpDatecsAB::CheckModel(const TFpResult& parFpResult) {
  // An empty model would otherwise search for "||".
  if (parFpResult.FpModel.empty()) return false;
  // "FP-700" matches "|FP-700|". "FP-70" does not, because the search is for "|FP-70|" with both
  // bars, and "fp-700" does not either, because the match is case-sensitive.
  return mModelList.find("|" + parFpResult.FpModel + "|") != std::string::npos;
}

bool TFpDatecsAB::PreviousReplyHadBonOpen() const {
  // Any one listed bit set is enough. An empty list gives false.
  for (const auto& code : mBonOpenBits)
    if (mStatusList.StatusBitIsSet(code)) return true;
  return false;
}

void TFpDatecsAB::DecodeStatusBytes(TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) {
  // Read before the base call, so the flag comes from mStatusList as the previous reply left it.
  // Swapping these two lines changes which reply the flag describes.
  Result.FpIsBonOpen = PreviousReplyHadBonOpen();
  TFPBaisicDaisyDatecs::DecodeStatusBytes(Result, parStatus, parCount);
}

}  // namespace devices
