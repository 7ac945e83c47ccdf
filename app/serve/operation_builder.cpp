#include "app/serve/operation_builder.h"

#include "model/text.h"
#include "platform/cp1251.h"

namespace serve {

namespace {

// A control character would break the layout of the device's request, and on a family whose
// fields are separated by ";" a ";" would start the next field.
bool FitsInField(const std::string& parText, const TFamilyCaps& parCaps) {
  for (const char c : parText)
    if ((c == ';' && parCaps.SemicolonSeparates) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

void CheckField(std::vector<TMessage>& parRefusals, const TFamilyCaps& parCaps, const std::string& parCode,
                const std::string& parName, const std::string& parText) {
  if (FitsInField(parText, parCaps)) return;
  parRefusals.push_back(Error(parCode, "'" + parName +
                                           (parCaps.SemicolonSeparates ? "' must not contain ';' or control characters"
                                                                       : "' must not contain control characters")));
}

// Two Latin capitals, six digits, "-", four Latin capitals or digits, "-", seven digits.
bool IsUniqueSaleNumber(const std::string& parText) {
  if (parText.size() != 21 || parText[8] != '-' || parText[13] != '-') return false;
  for (std::size_t i = 0; i < parText.size(); ++i) {
    const char c = parText[i];
    const bool digit = c >= '0' && c <= '9', capital = c >= 'A' && c <= 'Z';
    const bool fits = i < 2 ? capital : i < 8 ? digit : i == 8 || i == 13 ? true : i < 13 ? digit || capital : digit;
    if (!fits) return false;
  }
  return true;
}

std::optional<model::TPaymentMethod> DriverPayment(const std::string& parApiName) {
  for (const TPaymentMethod& method : PaymentMethods())
    if (parApiName == method.ApiName) return method.Method;
  return std::nullopt;
}

model::TStornoReason StornoReason(TReversalReason parReason) {
  switch (parReason) {
    case TReversalReason::Refund: return model::TStornoReason::Return;
    case TReversalReason::TaxBaseReduction: return model::TStornoReason::Decrease;
    default: return model::TStornoReason::Error;
  }
}

// The calendar value of a date-time the API read, to the second.
model::TDateTimeParts Calendar(model::TDateTime parValue) {
  model::TDateTimeParts parts = model::DecodeDateTime(parValue);
  parts.Millisecond = 0;
  return parts;
}

// Texts go to the device without the blanks around them, as the console's script fields do.
std::string Field(const std::string& parText) { return model::Trim(parText); }

std::string Money(std::int64_t parCents) { return TDecimal::FromUnits(parCents, 2).Text(); }

void CheckItem(const TItem& parItem, std::size_t parIndex, const TFamilyCaps& parCaps,
               std::vector<TMessage>& parRefusals) {
  const std::string name = "items[" + std::to_string(parIndex) + "]";
  if (parItem.Type == TItemType::DiscountAmount || parItem.Type == TItemType::SurchargeAmount) {
    parRefusals.push_back(Error("E413", name + ": amount modifiers of the subtotal are not supported"));
    return;
  }
  CheckField(parRefusals, parCaps, "E407", name + ".text", parItem.Text);
  if (parItem.Type != TItemType::Sale) return;
  const std::string letter = TaxGroupLetter(parItem.TaxGroup);
  if (letter.empty())
    parRefusals.push_back(Error("E411", name + ": taxGroup must be 1 to 8"));
  else if (std::string(parCaps.TaxGroups).find(letter) == std::string::npos)
    parRefusals.push_back(Error("E411", name + ": tax group " + std::to_string(parItem.TaxGroup) + " (" + letter +
                                            ") is not available on this device"));
  if (parItem.Quantity.IsNegative()) parRefusals.push_back(Error("E407", name + ": quantity must be positive"));
  if (parItem.UnitPrice.IsNegative()) parRefusals.push_back(Error("E407", name + ": unitPrice must not be negative"));
  if (parItem.PriceModifier != TPriceModifier::None)
    parRefusals.push_back(Error("E413", name + ": price modifiers are not supported"));
  else if (!parItem.PriceModifierValue.IsZero())
    parRefusals.push_back(Error("E407", name + ": priceModifierValue must be 0 without a priceModifierType"));
  if (parItem.Department != 0) parRefusals.push_back(Error("E413", name + ": departments are not supported"));
}

}  // namespace

TBuiltJob BuildReceipt(const TReceipt& parReceipt, const TFamilyCaps& parCaps, bool parReversal) {
  TBuiltJob job;
  std::vector<TMessage>& refusals = job.Refusals;
  CheckField(refusals, parCaps, "E401", "uniqueSaleNumber", parReceipt.UniqueSaleNumber);
  if (!parReceipt.UniqueSaleNumber.empty() && !IsUniqueSaleNumber(parReceipt.UniqueSaleNumber))
    refusals.push_back(Error("E401", "'uniqueSaleNumber' must have the form AB123456-0007-0000412"));
  CheckField(refusals, parCaps, "E408", "operator", parReceipt.Operator);
  CheckField(refusals, parCaps, "E408", "operatorPassword", parReceipt.OperatorPassword);
  if (static_cast<int>(model::Utf8Length(parReceipt.OperatorPassword)) > parCaps.OperatorPasswordMaxLength)
    refusals.push_back(Error("E408", "'operatorPassword' is longer than " +
                                         std::to_string(parCaps.OperatorPasswordMaxLength) + " characters"));
  if (parReversal) {
    if (parReceipt.ReceiptNumber.empty()) refusals.push_back(Error("E401", "'receiptNumber' is required"));
    CheckField(refusals, parCaps, "E401", "receiptNumber", parReceipt.ReceiptNumber);
    if (parReceipt.ReceiptDateTime == 0) refusals.push_back(Error("E401", "'receiptDateTime' is required"));
    if (parReceipt.FiscalMemorySerialNumber.empty())
      refusals.push_back(Error("E401", "'fiscalMemorySerialNumber' is required"));
    CheckField(refusals, parCaps, "E401", "fiscalMemorySerialNumber", parReceipt.FiscalMemorySerialNumber);
  }

  bool sells = false;
  for (std::size_t i = 0; i < parReceipt.Items.size(); ++i) {
    const TItem& item = parReceipt.Items[i];
    CheckItem(item, i, parCaps, refusals);
    if (item.Type != TItemType::Sale) continue;
    sells = true;
    const TDecimal quantity = item.Quantity.IsZero() ? TDecimal(1) : item.Quantity;
    job.TotalCents += TDecimal::ProductUnits(quantity, item.UnitPrice, 2).value_or(0);
  }
  if (!sells) refusals.push_back(Error("E410", "The receipt has no sale items"));

  std::int64_t paid = 0;
  if (parReceipt.Payments) {
    if (parReceipt.Payments->empty()) refusals.push_back(Error("E406", "'payments' is empty"));
    for (std::size_t i = 0; i < parReceipt.Payments->size(); ++i) {
      const TPayment& payment = (*parReceipt.Payments)[i];
      const std::string name = "payments[" + std::to_string(i) + "]";
      // An amount of zero would make the device pay the whole rest with this payment.
      if (payment.Amount.IsNegative() || payment.Amount.IsZero())
        refusals.push_back(Error("E406", name + ": amount must be positive"));
      if (!DriverPayment(payment.PaymentType))
        refusals.push_back(
            Error("E412", name + ": payment type '" + payment.PaymentType + "' is not supported by this device"));
      paid += payment.Amount.Units(2).value_or(0);
    }
    if (!parReceipt.Payments->empty() && paid < job.TotalCents)
      refusals.push_back(
          Error("E406", "The payments (" + Money(paid) + ") do not cover the total (" + Money(job.TotalCents) + ")"));
  }
  if (!refusals.empty()) return job;

  model::TOperationList& operations = job.Operations;
  if (parReversal) {
    model::TStornoOpening open;
    open.Operator = Field(parReceipt.Operator);
    open.Password = Field(parReceipt.OperatorPassword);
    open.UniqueSaleNumber = Field(parReceipt.UniqueSaleNumber);
    open.Reason = StornoReason(parReceipt.Reason);
    open.DocumentNo = Field(parReceipt.ReceiptNumber);
    open.DocumentDateTime = Calendar(parReceipt.ReceiptDateTime);
    open.FiscalMemoryNo = Field(parReceipt.FiscalMemorySerialNumber);
    operations.emplace_back(std::move(open));
  } else {
    operations.emplace_back(model::TReceiptOpening{
        Field(parReceipt.Operator), Field(parReceipt.OperatorPassword), Field(parReceipt.UniqueSaleNumber), {}});
  }
  for (const TItem& item : parReceipt.Items) {
    if (item.Type == TItemType::Comment) operations.emplace_back(model::TTextLine{Field(item.Text)});
    if (item.Type != TItemType::Sale) continue;
    model::TSale sale;
    sale.Text1 = Field(item.Text);
    sale.TaxGroup = TaxGroupLetter(item.TaxGroup);
    sale.Price = item.UnitPrice;
    sale.Quantity = item.Quantity.IsZero() ? TDecimal(1) : item.Quantity;
    operations.emplace_back(std::move(sale));
  }
  if (parReceipt.Payments)
    for (const TPayment& payment : *parReceipt.Payments)
      operations.emplace_back(model::TPayment{"", "", *DriverPayment(payment.PaymentType), payment.Amount});
  else
    operations.emplace_back(model::TPayment{});  // the whole rest in cash
  for (const TItem& item : parReceipt.Items)
    if (item.Type == TItemType::FooterComment) operations.emplace_back(model::TTextLine{Field(item.Text)});
  operations.emplace_back(model::TReceiptClosing{});
  return job;
}

TBuiltJob BuildTransfer(const TTransfer& parTransfer, const TFamilyCaps& parCaps, bool parWithdraw) {
  TBuiltJob job;
  if (parTransfer.Amount.IsNegative() || parTransfer.Amount.IsZero())
    job.Refusals.push_back(Error("E403", "'amount' must be positive"));
  if (!parCaps.MovesCash)
    job.Refusals.push_back(
        Error("E412", std::string(parWithdraw ? "Withdrawals" : "Deposits") + " are not supported by this device"));
  if (job.Refusals.empty())
    job.Operations.emplace_back(model::TCashInOut{parWithdraw ? parTransfer.Amount.Negated() : parTransfer.Amount});
  return job;
}

TBuiltJob BuildClock(const TClockSetting& parSetting, const TFamilyCaps& parCaps) {
  TBuiltJob job;
  if (!parCaps.SetClock) {
    job.Refusals.push_back(Error("E412", "Setting the clock is not supported by this device"));
    return job;
  }
  // Without a value the driver takes the computer's time at the moment it sends the request.
  model::TClockSetting clock;
  if (parSetting.DeviceDateTime) clock.DateTime = Calendar(*parSetting.DeviceDateTime);
  job.Operations.emplace_back(clock);
  return job;
}

TBuiltJob BuildReport(bool parZeroing) {
  TBuiltJob job;
  job.Operations.emplace_back(model::TDailyReport{parZeroing});
  return job;
}

TBuiltJob BuildSingle(model::TOperation parOperation) {
  TBuiltJob job;
  job.Operations.push_back(std::move(parOperation));
  return job;
}

TBuiltJob BuildRawRequest(const TRawRequestBody& parRequest) {
  TBuiltJob job;
  const std::string& text = parRequest.RawRequest;
  // The UTF-8 length of the first character, from its lead byte.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t first = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  const std::string code = platform::Utf8ToCp1251(text.substr(0, first));
  if (code.size() != 1 || (code == "?" && text[0] != '?')) {
    job.Refusals.push_back(Error("E401", "'rawRequest' must start with the command code: one character of the "
                                         "device's code page"));
    return job;
  }
  job.Operations.emplace_back(
      model::TRawRequest{static_cast<unsigned char>(code[0]), first < text.size() ? text.substr(first) : ""});
  return job;
}

}  // namespace serve
