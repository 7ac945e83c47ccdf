/*
 * Checks API requests against a device family's capabilities and turns them into driver script
 * text. Each command is one CRLF-ended line of ';'-separated fields. MapReceipt collects every
 * refusal first and builds a script only when there are none. The script runs in this order: the
 * start or reversal line, then comments and sale items in request order, then payments or the
 * whole rest in cash, then footer comments, then the end line. MapTransfer, MapClock and MapReport
 * give the same TMappedJob, either refusals or a script.
 */
#include "app/serve/script_mapping.h"

#include "model/text.h"

namespace serve {

namespace {

// A script field cannot hold the field separator, and a line break would start a new command.
bool FitsInField(const std::string& parText) {
  // Bytes from 0x80 up pass, so UTF-8 text is allowed. CR, LF, tab and the other bytes below 0x20
  // fail, as do DEL and ';'.
  for (const char c : parText)
    if (c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// Only appends. Checking goes on, so one reply lists every refusal.
void CheckField(std::vector<TMessage>& parRefusals, const std::string& parCode, const std::string& parName,
                const std::string& parText) {
  if (!FitsInField(parText))
    parRefusals.push_back(Error(parCode, "'" + parName + "' must not contain ';' or control characters"));
}

// Two Latin capitals, six digits, "-", four Latin capitals or digits, "-", seven digits.
bool IsUniqueSaleNumber(const std::string& parText) {
  // 21 is 2 + 6 + 1 + 4 + 1 + 7, as in "AB123456-0007-0000412".
  if (parText.size() != 21 || parText[8] != '-' || parText[13] != '-') return false;
  for (std::size_t i = 0; i < parText.size(); ++i) {
    const char c = parText[i];
    const bool digit = c >= '0' && c <= '9', capital = c >= 'A' && c <= 'Z';
    // Positions 0-1 take capitals and 2-7 take digits. Positions 8 and 13 were already checked as
    // dashes. Positions 9-12 take a digit or a capital, and 14-20 take digits.
    const bool fits = i < 2 ? capital : i < 8 ? digit : i == 8 || i == 13 ? true : i < 13 ? digit || capital : digit;
    if (!fits) return false;
  }
  return true;
}

// Returns nullptr for an API name that PaymentMethods does not list. MapReceipt refuses such a
// payment before it builds any line from it.
const char* ScriptPayment(const std::string& parApiName) {
  for (const TPaymentMethod& method : PaymentMethods())
    if (parApiName == method.ApiName) return method.ScriptName;
  return nullptr;
}

// Any reason other than the two named ones maps to "Error".
const char* ReasonName(TReversalReason parReason) {
  switch (parReason) {
    case TReversalReason::Refund: return "Return";
    case TReversalReason::TaxBaseReduction: return "Decrease";
    default: return "Error";
  }
}

// A cent is 10000 of the micro units FromMicros takes, so 1250 cents are passed as 12500000.
std::string Money(std::int64_t parCents) { return TDecimal::FromMicros(parCents * 10000).Text(); }

// Amount modifiers are refused and checked no further. Every other item has its text checked, and
// the remaining checks apply only to sale items.
void CheckItem(const TItem& parItem, std::size_t parIndex, const TFamilyCaps& parCaps,
               std::vector<TMessage>& parRefusals) {
  const std::string name = "items[" + std::to_string(parIndex) + "]";
  if (parItem.Type == TItemType::DiscountAmount || parItem.Type == TItemType::SurchargeAmount) {
    parRefusals.push_back(Error("E413", name + ": amount modifiers of the subtotal are not supported"));
    return;
  }
  CheckField(parRefusals, "E407", name + ".text", parItem.Text);
  if (parItem.Type != TItemType::Sale) return;
  const std::string letter = TaxGroupLetter(parItem.TaxGroup);
  // An empty letter means the group lies outside 1 to 8. A valid letter must also appear in the
  // family's TaxGroups.
  if (letter.empty())
    parRefusals.push_back(Error("E411", name + ": taxGroup must be 1 to 8"));
  else if (std::string(parCaps.TaxGroups).find(letter) == std::string::npos)
    parRefusals.push_back(Error("E411", name + ": tax group " + std::to_string(parItem.TaxGroup) + " (" + letter +
                                            ") is not available on this device"));
  // A zero quantity is allowed here; it counts as one below.
  if (parItem.Quantity.IsNegative()) parRefusals.push_back(Error("E407", name + ": quantity must be positive"));
  if (parItem.UnitPrice.IsNegative()) parRefusals.push_back(Error("E407", name + ": unitPrice must not be negative"));
  if (parItem.PriceModifier != TPriceModifier::None)
    parRefusals.push_back(Error("E413", name + ": price modifiers are not supported"));
  else if (!parItem.PriceModifierValue.IsZero())
    parRefusals.push_back(Error("E407", name + ": priceModifierValue must be 0 without a priceModifierType"));
  if (parItem.Department != 0) parRefusals.push_back(Error("E413", name + ": departments are not supported"));
}

}  // namespace

TMappedJob MapReceipt(const TReceipt& parReceipt, const TFamilyCaps& parCaps, bool parReversal) {
  TMappedJob job;
  std::vector<TMessage>& refusals = job.Refusals;
  // An empty uniqueSaleNumber passes; its form is checked only when one is given.
  CheckField(refusals, "E401", "uniqueSaleNumber", parReceipt.UniqueSaleNumber);
  if (!parReceipt.UniqueSaleNumber.empty() && !IsUniqueSaleNumber(parReceipt.UniqueSaleNumber))
    refusals.push_back(Error("E401", "'uniqueSaleNumber' must have the form AB123456-0007-0000412"));
  CheckField(refusals, "E408", "operator", parReceipt.Operator);
  CheckField(refusals, "E408", "operatorPassword", parReceipt.OperatorPassword);
  // Counts UTF-8 characters, not bytes.
  if (static_cast<int>(model::Utf8Length(parReceipt.OperatorPassword)) > parCaps.OperatorPasswordMaxLength)
    refusals.push_back(Error("E408", "'operatorPassword' is longer than " +
                                         std::to_string(parCaps.OperatorPasswordMaxLength) + " characters"));
  // A reversal must name the original receipt by number, time and fiscal memory.
  if (parReversal) {
    if (parReceipt.ReceiptNumber.empty()) refusals.push_back(Error("E401", "'receiptNumber' is required"));
    CheckField(refusals, "E401", "receiptNumber", parReceipt.ReceiptNumber);
    if (parReceipt.ReceiptDateTime == 0) refusals.push_back(Error("E401", "'receiptDateTime' is required"));
    if (parReceipt.FiscalMemorySerialNumber.empty())
      refusals.push_back(Error("E401", "'fiscalMemorySerialNumber' is required"));
    CheckField(refusals, "E401", "fiscalMemorySerialNumber", parReceipt.FiscalMemorySerialNumber);
  }

  bool sells = false;
  for (std::size_t i = 0; i < parReceipt.Items.size(); ++i) {
    const TItem& item = parReceipt.Items[i];
    CheckItem(item, i, parCaps, refusals);
    if (item.Type != TItemType::Sale) continue;
    sells = true;
    // A zero quantity adds one unit's price to the total, matching the "1" written into the
    // script.
    const TDecimal quantity = item.Quantity.IsZero() ? TDecimal::FromMicros(TDecimal::kScale) : item.Quantity;
    job.TotalCents += TDecimal::ProductCents(quantity, item.UnitPrice);
  }
  if (!sells) refusals.push_back(Error("E410", "The receipt has no sale items"));

  std::int64_t paid = 0;
  // An absent list means the whole rest is paid in cash. An empty list is refused.
  if (parReceipt.Payments) {
    if (parReceipt.Payments->empty()) refusals.push_back(Error("E406", "'payments' is empty"));
    for (std::size_t i = 0; i < parReceipt.Payments->size(); ++i) {
      const TPayment& payment = (*parReceipt.Payments)[i];
      const std::string name = "payments[" + std::to_string(i) + "]";
      // An amount of zero would make the device pay the whole rest with this payment.
      if (payment.Amount.IsNegative() || payment.Amount.IsZero())
        refusals.push_back(Error("E406", name + ": amount must be positive"));
      if (!ScriptPayment(payment.PaymentType))
        refusals.push_back(
            Error("E412", name + ": payment type '" + payment.PaymentType + "' is not supported by this device"));
      // Refused amounts still count towards the sum. Coverage is compared only when there are
      // payments, e.g. 10.00 paid against 12.50 due is refused.
      paid += payment.Amount.Cents();
    }
    if (!parReceipt.Payments->empty() && paid < job.TotalCents)
      refusals.push_back(
          Error("E406", "The payments (" + Money(paid) + ") do not cover the total (" + Money(job.TotalCents) + ")"));
  }
  // Any refusal means no script is built at all.
  if (!refusals.empty()) return job;

  std::vector<std::string> lines;
  if (parReversal)
    lines.push_back("FiscalBonStorno;" + parReceipt.Operator + ";" + parReceipt.OperatorPassword + ";" +
                    parReceipt.UniqueSaleNumber + ";" + ReasonName(parReceipt.Reason) + ";" + parReceipt.ReceiptNumber +
                    ";" + model::FormatIsoSeconds(parReceipt.ReceiptDateTime) + ";" +
                    parReceipt.FiscalMemorySerialNumber);
  else
    lines.push_back("FiscalBonStart;" + parReceipt.Operator + ";" + parReceipt.OperatorPassword + ";" +
                    parReceipt.UniqueSaleNumber);
  for (const TItem& item : parReceipt.Items) {
    // Comment lines keep their place among the sale items; footer comments come after the
    // payments.
    if (item.Type == TItemType::Comment) lines.push_back("FiscalBonTextLine;" + item.Text);
    if (item.Type != TItemType::Sale) continue;
    const std::string quantity = item.Quantity.IsZero() ? "1" : item.Quantity.Text();
    // The field between the text and the tax letter is written empty.
    lines.push_back("FiscalBonItem;" + item.Text + ";;" + TaxGroupLetter(item.TaxGroup) + ";" + item.UnitPrice.Text() +
                    ";" + quantity);
  }
  if (parReceipt.Payments)
    for (const TPayment& payment : *parReceipt.Payments)
      lines.push_back(std::string("FiscalBonTotal;;;") + ScriptPayment(payment.PaymentType) + ";" +
                      payment.Amount.Text());
  else
    lines.push_back("FiscalBonTotal;;;Cash");  // no fourth field: the whole rest in cash
  for (const TItem& item : parReceipt.Items)
    if (item.Type == TItemType::FooterComment) lines.push_back("FiscalBonTextLine;" + item.Text);
  lines.push_back("FiscalBonEnd");
  // Every line ends in CRLF, the last one included.
  for (const std::string& line : lines) job.Script += line + "\r\n";
  return job;
}

TMappedJob MapTransfer(const TTransfer& parTransfer, const TFamilyCaps& parCaps, bool parWithdraw) {
  TMappedJob job;
  // Zero is refused along with negative amounts.
  if (parTransfer.Amount.IsNegative() || parTransfer.Amount.IsZero())
    job.Refusals.push_back(Error("E403", "'amount' must be positive"));
  if (!parCaps.CashInOut)
    job.Refusals.push_back(
        Error("E412", std::string(parWithdraw ? "Withdrawals" : "Deposits") + " are not supported by this device"));
  if (job.Refusals.empty())
    job.Script = "CashInOut;" + std::string(parWithdraw ? "-" : "") + parTransfer.Amount.Text() + "\r\n";
  return job;
}

TMappedJob MapClock(const TClockSetting& parSetting, const TFamilyCaps& parCaps) {
  TMappedJob job;
  if (!parCaps.SetClock) {
    job.Refusals.push_back(Error("E412", "Setting the clock is not supported by this device"));
    return job;
  }
  // Without a value the driver takes the computer's time at the moment it sends the request.
  job.Script = parSetting.DeviceDateTime ? "DateTimeSet;" + model::FormatIsoSeconds(*parSetting.DeviceDateTime) + "\r\n"
                                         : std::string("DateTimeSet\r\n");
  return job;
}

// Needs no capability check and cannot be refused.
TMappedJob MapReport(bool parZeroing) {
  TMappedJob job;
  job.Script = parZeroing ? "ZReport\r\n" : "XReport\r\n";
  return job;
}

}  // namespace serve
