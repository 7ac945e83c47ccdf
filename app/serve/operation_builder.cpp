/*
 * Turns the API's receipts, reversals, invoices, credit notes, cash moves, clock settings, reports
 * and raw requests into a device operation list, checked against the family's capabilities. Each
 * Build function first gathers every refusal it finds, and it adds operations only when there are
 * none, so a TBuiltJob carries either refusals or operations. BuildReceipt passes the items
 * through TReceiptCheck, whose running total in cents is what CheckPayments weighs the payments
 * against. BuildInvoice reuses BuildReceipt and then puts the checked recipient either into the
 * opening or right after the last payment.
 */
#include "app/serve/operation_builder.h"

#include <algorithm>

#include "devices/invoice_fields.h"
#include "model/text.h"
#include "platform/cp1251.h"

namespace serve {

namespace {

// A control character would break the layout of the device's request, and on a family whose
// fields are separated by ";" a ";" would start the next field.
bool FitsInField(const std::string& parText, const TFamilyCaps& parCaps) {
  // The test is on unsigned bytes, so bytes 0x00 to 0x1F and 0x7F are refused. UTF-8 lead and
  // continuation bytes are 0x80 or above, so Cyrillic and other non-Latin text passes.
  for (const char c : parText)
    if ((c == ';' && parCaps.SemicolonSeparates) || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

// A field gives at most one refusal, and the text names ';' only on families where it separates
// fields.
void CheckField(std::vector<TMessage>& parRefusals, const TFamilyCaps& parCaps, const std::string& parCode,
                const std::string& parName, const std::string& parText) {
  if (FitsInField(parText, parCaps)) return;
  parRefusals.push_back(Error(parCode, "'" + parName +
                                           (parCaps.SemicolonSeparates ? "' must not contain ';' or control characters"
                                                                       : "' must not contain control characters")));
}

// Two Latin capitals, six digits, "-", four Latin capitals or digits, "-", seven digits.
bool IsUniqueSaleNumber(const std::string& parText) {
  // For example, "AB123456-0007-0000412" has 21 characters, with '-' at indexes 8 and 13.
  if (parText.size() != 21 || parText[8] != '-' || parText[13] != '-') return false;
  for (std::size_t i = 0; i < parText.size(); ++i) {
    const char c = parText[i];
    const bool digit = c >= '0' && c <= '9', capital = c >= 'A' && c <= 'Z';
    // Indexes 0-1 take capitals, 2-7 digits, 8 and 13 the dashes already checked, 9-12 digits or
    // capitals, and 14-20 digits.
    const bool fits = i < 2 ? capital : i < 8 ? digit : i == 8 || i == 13 ? true : i < 13 ? digit || capital : digit;
    if (!fits) return false;
  }
  return true;
}

// Every reason other than these two is sent as an error reversal.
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
  // Milliseconds are dropped, so the device gets whole seconds.
  parts.Millisecond = 0;
  return parts;
}

// Texts go to the device without the blanks around them, as the console's script fields do.
std::string Field(const std::string& parText) { return model::Trim(parText); }

// Used only in refusal texts, to show a sum of cents as a value with two decimals.
std::string Money(std::int64_t parCents) { return TDecimal::FromUnits(parCents, 2).Text(); }

std::optional<model::TPriceModifier> ModifierOf(TPriceModifier parKind, const TDecimal& parValue) {
  using model::TModifierKind;
  switch (parKind) {
    case TPriceModifier::DiscountPercent: return model::TPriceModifier{TModifierKind::DiscountPercent, parValue};
    case TPriceModifier::DiscountAmount: return model::TPriceModifier{TModifierKind::DiscountAmount, parValue};
    case TPriceModifier::SurchargePercent: return model::TPriceModifier{TModifierKind::SurchargePercent, parValue};
    case TPriceModifier::SurchargeAmount: return model::TPriceModifier{TModifierKind::SurchargeAmount, parValue};
    // No modifier kind, or one not listed, gives no modifier.
    default: return std::nullopt;
  }
}

// What a modifier takes from (negative) or adds to a value, in cents, rounded half away from zero
// to the cent as the devices round each line.
std::int64_t ModifierCents(const model::TPriceModifier& parModifier, std::int64_t parValueCents) {
  // For an amount the value is read straight as cents. For a percent, two places give hundredths
  // of a percent. For example, 10 percent becomes 1000, which is 0.1000 at four places; on a 19.99
  // line the product 1.999 rounds to 200 cents, and a discount returns -200. A value that cannot
  // be read counts as 0.
  std::int64_t cents = parModifier.Value.Units(2).value_or(0);
  if (parModifier.IsPercent())
    cents = TDecimal::ProductUnits(TDecimal::FromUnits(parValueCents, 2), TDecimal::FromUnits(cents, 4), 2).value_or(0);
  return parModifier.IsDiscount() ? -cents : cents;
}

// The receipt as the device will add it up, with every check that needs the running sums.
class TReceiptCheck {
public:
  TReceiptCheck(const TFamilyCaps& parCaps, std::vector<TMessage>& parRefusals)
      : mCaps(parCaps), mRefusals(parRefusals) {}

  // Amount items on the subtotal skip the text check. Comments are checked only for their text,
  // and only sales are added up.
  void Item(const TItem& parItem, std::size_t parIndex) {
    const std::string name = "items[" + std::to_string(parIndex) + "]";
    if (parItem.Type == TItemType::DiscountAmount || parItem.Type == TItemType::SurchargeAmount) {
      Subtotal(parItem, name);
      return;
    }
    CheckField(mRefusals, mCaps, "E407", name + ".text", parItem.Text);
    if (parItem.Type == TItemType::Sale) Sale(parItem, name);
  }

  std::int64_t TotalCents() const { return mTotal; }
  bool Sells() const { return !mGroups.empty(); }

private:
  void Refuse(const char* parCode, const std::string& parText) { mRefusals.push_back(Error(parCode, parText)); }

  void Sale(const TItem& parItem, const std::string& parName) {
    // An empty letter means a group outside 1 to 8. The family's TaxGroups string lists the
    // letters it takes.
    const std::string letter = TaxGroupLetter(parItem.TaxGroup);
    if (letter.empty())
      Refuse("E411", parName + ": taxGroup must be 1 to 8");
    else if (std::string(mCaps.TaxGroups).find(letter) == std::string::npos)
      Refuse("E411", parName + ": tax group " + std::to_string(parItem.TaxGroup) + " (" + letter +
                         ") is not available on this device");
    // The group is recorded even when it is refused, so later subtotal checks and Sells() still
    // see the sale.
    mGroups.push_back(parItem.TaxGroup);
    if (mCaps.SaleTextRequired && Field(parItem.Text).empty())
      Refuse("E407", parName + ": text is required on this device");
    if (parItem.Quantity.IsNegative()) Refuse("E407", parName + ": quantity must be positive");
    if (parItem.UnitPrice.IsNegative()) Refuse("E407", parName + ": unitPrice must not be negative");
    const int maxDepartment = mCaps.MaxDepartment;
    // Department 0 means none. Because of the else-if order, a device with no departments gives
    // E412 and not E407 for department 3.
    if (parItem.Department < 0)
      Refuse("E407", parName + ": department must be positive");
    else if (parItem.Department > 0 && maxDepartment == 0)
      Refuse("E412", parName + ": departments are not supported by this device");
    else if (parItem.Department > maxDepartment)
      Refuse("E407", parName + ": department must be 1 to " + std::to_string(maxDepartment));

    // Quantity 0 is read as one piece, as the sale operation does below. The line value is in
    // cents, and 0 when the product cannot be formed.
    const TDecimal quantity = parItem.Quantity.IsZero() ? TDecimal(1) : parItem.Quantity;
    const std::int64_t line = TDecimal::ProductUnits(quantity, parItem.UnitPrice, 2).value_or(0);
    const std::optional<model::TPriceModifier> modifier = ModifierOf(parItem.PriceModifier, parItem.PriceModifierValue);
    if (!modifier) {
      // The refusal does not stop the line from counting toward the total.
      if (!parItem.PriceModifierValue.IsZero())
        Refuse("E407", parName + ": priceModifierValue must be 0 without a priceModifierType");
      mTotal += line;
      return;
    }
    // After a refusal the change is still computed, so the later checks go on with a running
    // total.
    if (parItem.PriceModifierValue.IsNegative() || parItem.PriceModifierValue.IsZero()) {
      Refuse("E407", parName + ": priceModifierValue must be positive");
    } else if (modifier->IsPercent() &&
               parItem.PriceModifierValue > TDecimal::FromUnits(mCaps.MaxPercentHundredths, 2)) {
      Refuse("E403", parName + ": priceModifierValue must be at most " +
                         TDecimal::FromUnits(mCaps.MaxPercentHundredths, 2).Text() + " percent on this device");
    }
    const std::int64_t change = ModifierCents(*modifier, line);
    // For example, a 5.00 line with a 6.00 amount discount gives 500 - 600 = -100 cents and is
    // refused.
    if (line + change < 0) Refuse("E407", parName + ": the discount is larger than the line's value");
    mTotal += line + change;
  }

  void Subtotal(const TItem& parItem, const std::string& parName) {
    if (parItem.Amount.IsNegative() || parItem.Amount.IsZero()) {
      Refuse("E407", parName + ": amount must be positive");
      return;
    }
    if (mGroups.empty()) Refuse("E407", parName + ": a subtotal modifier needs a sale before it");
    // With SubtotalAmountOneGroup, each earlier sale must be in the first sale's group; the break
    // keeps it to one refusal.
    for (const int group : mGroups)
      if (mCaps.SubtotalAmountOneGroup && group != mGroups.front()) {
        Refuse("E412", parName + ": this device takes an amount on the subtotal only when every sale before it is "
                                 "in one tax group");
        break;
      }
    const std::int64_t cents = parItem.Amount.Units(2).value_or(0);
    // Only a discount is bounded by the running total. For example, 12.00 off a total of 10.00 is
    // refused, and the total still drops, here to -2.00.
    if (parItem.Type == TItemType::DiscountAmount && cents > mTotal)
      Refuse("E407", parName + ": the discount is larger than the subtotal (" + Money(mTotal) + ")");
    mTotal += parItem.Type == TItemType::DiscountAmount ? -cents : cents;
  }

  const TFamilyCaps& mCaps;
  std::vector<TMessage>& mRefusals;
  std::vector<int> mGroups;  // of the sales so far
  // The running total in cents of everything checked so far; refused lines still count.
  std::int64_t mTotal = 0;
};

// Payments in their order, as the device takes them: each one only while something is due, more
// than is due only in cash (the change is given in cash), and all of them at least the total.
// A "change" payment only states the change the device will compute; it is not sent.
void CheckPayments(const std::vector<TPayment>& parPayments, std::int64_t parTotal, const TFamilyCaps& parCaps,
                   const TPrinterProps& parProps, std::vector<TMessage>& parRefusals) {
  // The loop still runs for no payments and adds nothing; the shortfall check below skips this
  // case.
  if (parPayments.empty()) parRefusals.push_back(Error("E406", "'payments' is empty"));
  const std::vector<std::string> supported = SupportedPaymentTypes(parCaps, parProps);
  std::int64_t paid = 0;
  for (std::size_t i = 0; i < parPayments.size(); ++i) {
    const TPayment& payment = parPayments[i];
    const std::string name = "payments[" + std::to_string(i) + "]";
    // A change entry passes only when it is zero or negative, and it never adds to the sum paid; a
    // positive one is refused.
    if (payment.PaymentType == "change") {
      if (payment.Amount.IsNegative() || payment.Amount.IsZero()) continue;
      parRefusals.push_back(Error("E406", name + ": the change is stated as a negative amount"));
      continue;
    }
    // An unsupported type is refused, but a positive amount is still counted toward the sum paid.
    if (std::find(supported.begin(), supported.end(), payment.PaymentType) == supported.end())
      parRefusals.push_back(
          Error("E412", name + ": payment type '" + payment.PaymentType + "' is not supported by this device"));
    // An amount of zero would make the device pay the whole rest with this payment.
    if (payment.Amount.IsNegative() || payment.Amount.IsZero()) {
      parRefusals.push_back(Error("E406", name + ": amount must be positive"));
      continue;
    }
    const std::int64_t amount = payment.Amount.Units(2).value_or(0);
    // Once the total is covered, each further payment is refused; paid > 0 lets a first payment go
    // through on a zero total. For example, on 10.00, cash 6.00 then card 5.00 refuses the card
    // (11.00 > 10.00), while cash 6.00 then cash 5.00 passes with 1.00 change.
    if (paid >= parTotal && paid > 0)
      parRefusals.push_back(Error("E406", name + ": the total is paid already"));
    else if (payment.PaymentType != "cash" && paid + amount > parTotal)
      parRefusals.push_back(Error("E406", name + ": only cash may pay more than is due"));
    paid += amount;
  }
  if (!parPayments.empty() && paid < parTotal)
    parRefusals.push_back(
        Error("E406", "The payments (" + Money(paid) + ") do not cover the total (" + Money(parTotal) + ")"));
}

}  // namespace

TBuiltJob BuildReceipt(const TReceipt& parReceipt, const TFamilyCaps& parCaps, bool parReversal,
                       const TPrinterProps& parProps) {
  TBuiltJob job;
  std::vector<TMessage>& refusals = job.Refusals;
  CheckField(refusals, parCaps, "E401", "uniqueSaleNumber", parReceipt.UniqueSaleNumber);
  // An empty sale number passes; a given one must match the form.
  if (!parReceipt.UniqueSaleNumber.empty() && !IsUniqueSaleNumber(parReceipt.UniqueSaleNumber))
    refusals.push_back(Error("E401", "'uniqueSaleNumber' must have the form AB123456-0007-0000412"));
  CheckField(refusals, parCaps, "E408", "operator", parReceipt.Operator);
  CheckField(refusals, parCaps, "E408", "operatorPassword", parReceipt.OperatorPassword);
  // The length counts UTF-8 characters, not bytes.
  if (static_cast<int>(model::Utf8Length(parReceipt.OperatorPassword)) > parCaps.OperatorPasswordMaxLength)
    refusals.push_back(Error("E408", "'operatorPassword' is longer than " +
                                         std::to_string(parCaps.OperatorPasswordMaxLength) + " characters"));
  // A reversal must name the receipt it reverses: its number, its date-time and the fiscal memory
  // it was printed on.
  if (parReversal) {
    if (parReceipt.ReceiptNumber.empty()) refusals.push_back(Error("E401", "'receiptNumber' is required"));
    CheckField(refusals, parCaps, "E401", "receiptNumber", parReceipt.ReceiptNumber);
    // A date-time of 0 means none was given.
    if (parReceipt.ReceiptDateTime == 0) refusals.push_back(Error("E401", "'receiptDateTime' is required"));
    if (parReceipt.FiscalMemorySerialNumber.empty())
      refusals.push_back(Error("E401", "'fiscalMemorySerialNumber' is required"));
    CheckField(refusals, parCaps, "E401", "fiscalMemorySerialNumber", parReceipt.FiscalMemorySerialNumber);
  }

  TReceiptCheck check(parCaps, refusals);
  for (std::size_t i = 0; i < parReceipt.Items.size(); ++i) check.Item(parReceipt.Items[i], i);
  if (!check.Sells()) refusals.push_back(Error("E410", "The receipt has no sale items"));
  job.TotalCents = check.TotalCents();
  // Without payments, nothing about paying is checked, and the receipt is later paid off with one
  // empty payment.
  if (parReceipt.Payments) CheckPayments(*parReceipt.Payments, job.TotalCents, parCaps, parProps, refusals);
  // With refusals the job goes back with no operations.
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
  // Texts longer than the device prints are cut to its length, in characters.
  const auto cut = [](const std::string& parText, int parLength) {
    return Field(model::Utf8Left(Field(parText), static_cast<std::size_t>(parLength)));
  };
  const auto comment = [&](const TItem& item) {
    return model::TTextLine{cut(item.Text, parCaps.CommentTextMaxLength)};
  };
  // Comments, subtotal modifiers and sales go out in the request's order; footer comments go after
  // the payments.
  for (const TItem& item : parReceipt.Items) {
    if (item.Type == TItemType::Comment) operations.emplace_back(comment(item));
    if (item.Type == TItemType::DiscountAmount || item.Type == TItemType::SurchargeAmount)
      operations.emplace_back(model::TSubtotal{model::TPriceModifier{
          item.Type == TItemType::DiscountAmount ? model::TModifierKind::DiscountAmount
                                                 : model::TModifierKind::SurchargeAmount,
          item.Amount}});
    if (item.Type != TItemType::Sale) continue;
    model::TSale sale;
    sale.Text1 = cut(item.Text, parCaps.ItemTextMaxLength);
    sale.TaxGroup = TaxGroupLetter(item.TaxGroup);
    sale.Price = item.UnitPrice;
    // Zero is read as one piece, the same as in TReceiptCheck.
    sale.Quantity = item.Quantity.IsZero() ? TDecimal(1) : item.Quantity;
    sale.Modifier = ModifierOf(item.PriceModifier, item.PriceModifierValue);
    sale.Department = item.Department;
    operations.emplace_back(std::move(sale));
  }
  if (parReceipt.Payments) {
    for (const TPayment& payment : *parReceipt.Payments)
      if (const std::optional<model::TPaymentType> type = PaymentTypeOf(payment.PaymentType)) {
        model::TPayment pay;
        pay.Type = type;
        // The code of the device's offer: a Tremol of the older KL line has codes of its own.
        for (const devices::TPaymentCode& code : parCaps.PaymentTypes)
          if (code.Type == *type) pay.Code = code.Code;
        if (const auto mapped = parProps.PaymentCodes.find(payment.PaymentType); mapped != parProps.PaymentCodes.end())
          pay.Code = mapped->second;
        pay.Amount = payment.Amount;
        operations.emplace_back(std::move(pay));
      }
  } else {
    operations.emplace_back(model::TPayment{});  // the whole rest in cash
  }
  // Footer comments go after the payments, just before closing.
  for (const TItem& item : parReceipt.Items)
    if (item.Type == TItemType::FooterComment) operations.emplace_back(comment(item));
  // The closing is always the last operation.
  operations.emplace_back(model::TReceiptClosing{});
  return job;
}

namespace {

// The model's type; none for "unspecified".
std::optional<model::TIdentifierType> IdentifierTypeOf(TIdentifierType parType) {
  // The API's kinds map one to one onto the model's; any other value gives none.
  switch (parType) {
    case TIdentifierType::LegalRegistration: return model::TIdentifierType::Bulstat;
    case TIdentifierType::NationalId: return model::TIdentifierType::Egn;
    case TIdentifierType::ForeignerId: return model::TIdentifierType::Foreigner;
    case TIdentifierType::TaxNumber: return model::TIdentifierType::Official;
    default: return std::nullopt;
  }
}

// The recipient checked against the family; refusals for what it lacks or cannot say.
model::TRecipient RecipientOf(const TReceipt& parReceipt, const TFamilyCaps& parCaps,
                              std::vector<TMessage>& parRefusals) {
  model::TRecipient recipient;
  // Without a recipient this refusal is the only one, and the empty recipient goes no further
  // because the job is refused.
  if (!parReceipt.Recipient) {
    parRefusals.push_back(Error("E401", "'recipient' is required"));
    return recipient;
  }
  const TRecipientBody& body = *parReceipt.Recipient;
  const std::pair<const char*, const std::string*> fields[] = {{"recipient.name", &body.Name},
                                                               {"recipient.identifier", &body.Identifier},
                                                               {"recipient.vatNumber", &body.VatNumber},
                                                               {"recipient.address", &body.Address},
                                                               {"recipient.city", &body.City},
                                                               {"receiver", &parReceipt.Receiver},
                                                               {"issuer", &parReceipt.Issuer}};
  for (const auto& [name, text] : fields) CheckField(parRefusals, parCaps, "E401", name, *text);
  // Name, identifier and address are required; VAT number, city, receiver and issuer may be blank.
  for (const auto& [name, text] : {fields[0], fields[1], fields[3]})
    if (Field(*text).empty()) parRefusals.push_back(Error("E401", std::string("'") + name + "' is required"));
  const std::optional<model::TIdentifierType> type = IdentifierTypeOf(body.IdentifierType);
  // The family lists the identifier types it takes as a string holding each type's number, which
  // is searched for the type's number as text.
  if (!type)
    parRefusals.push_back(Error("E401", "'recipient.identifierType' is required"));
  else if (std::string(parCaps.IdentifierTypes).find(std::to_string(static_cast<int>(*type))) == std::string::npos)
    parRefusals.push_back(Error("E412", "This device cannot say the recipient's identifier type"));
  if (!Field(parReceipt.Number).empty())
    parRefusals.push_back(Error("E412", "'number' cannot be given: this device assigns the numbers itself"));
  recipient.Name = Field(body.Name);
  recipient.Identifier = Field(body.Identifier);
  // This value is used only when a refusal for the missing type has already been added, so it is
  // never sent.
  recipient.IdentifierType = type.value_or(model::TIdentifierType::Bulstat);
  recipient.VatNumber = Field(body.VatNumber);
  recipient.Address = Field(body.Address);
  recipient.City = Field(body.City);
  recipient.Receiver = Field(parReceipt.Receiver);
  recipient.Issuer = Field(parReceipt.Issuer);
  return recipient;
}

// The recipient within the family's field lengths before anything is sent: a refusal after the
// payment would leave the invoice to be closed without its recipient. Texts are cut as item texts
// are; an identifier or VAT number the device cannot take is refused.
void FitRecipient(model::TRecipient& parRecipient, const TFamilyCaps& parCaps, std::vector<TMessage>& parRefusals) {
  // A family with no recipient limits leaves the recipient as it is.
  const devices::TRecipientLimits* limits = devices::RecipientLimitsOf(parCaps.Code);
  if (!limits) return;
  const auto cut = [](std::string& parText, std::size_t parLength) {
    parText = Field(model::Utf8Left(parText, parLength));
  };
  cut(parRecipient.Name, limits->Name);
  cut(parRecipient.Receiver, limits->Receiver);
  cut(parRecipient.Issuer, limits->Issuer);
  cut(parRecipient.Address, limits->Address);
  cut(parRecipient.City, limits->City);
  // An empty text passes, and the length counts characters. A minimum of 0 makes the text read "at
  // most N"; any other minimum reads "N to M".
  const auto bounded = [&](const char* parName, const std::string& parText, std::size_t parMin, std::size_t parMax) {
    const std::size_t length = model::Utf8Length(parText);
    if (parText.empty() || (length >= parMin && length <= parMax)) return;
    const std::string bounds =
        parMin > 0 ? std::to_string(parMin) + " to " + std::to_string(parMax) : "at most " + std::to_string(parMax);
    parRefusals.push_back(
        Error("E401", std::string("'") + parName + "' must have " + bounds + " characters on this device"));
  };
  bounded("recipient.identifier", parRecipient.Identifier, limits->IdentifierMin, limits->IdentifierMax);
  bounded("recipient.vatNumber", parRecipient.VatNumber, limits->VatMin, limits->VatMax);
}

}  // namespace

TBuiltJob BuildInvoice(const TReceipt& parReceipt, const TFamilyCaps& parCaps, bool parCreditNote,
                       const TPrinterProps& parProps) {
  TBuiltJob job;
  // Without invoice support nothing else is checked.
  if (!parCaps.Invoices) {
    job.Refusals.push_back(Error("E413", std::string(parCreditNote ? "Credit notes" : "Invoices") +
                                             " are not supported by this driver on this device"));
    return job;
  }
  // BuildReceipt replaces the whole job below, so the recipient's refusals are kept apart and then
  // put in front of the receipt's.
  std::vector<TMessage> refusals;
  model::TRecipient recipient = RecipientOf(parReceipt, parCaps, refusals);
  FitRecipient(recipient, parCaps, refusals);
  // The devices take the reversed invoice's number as up to ten digits, between separators of the
  // request: anything else would be read as another field.
  const std::string invoiceNo = Field(parReceipt.OriginalInvoiceNumber);
  if (parCreditNote && invoiceNo.empty())
    refusals.push_back(Error("E401", "'originalInvoiceNumber' is required"));
  else if (parCreditNote && (invoiceNo.size() > 10 || invoiceNo.find_first_not_of("0123456789") != std::string::npos))
    refusals.push_back(Error("E401", "'originalInvoiceNumber' must be a number of up to ten digits"));
  // A credit note is built as a reversal, so it also needs the receipt number, date-time and
  // fiscal memory.
  job = BuildReceipt(parReceipt, parCaps, parCreditNote, parProps);
  job.Refusals.insert(job.Refusals.begin(), refusals.begin(), refusals.end());
  if (!job.Refusals.empty()) {
    // BuildReceipt leaves its operations empty only for its own refusals; when the refusals are
    // only the recipient's, the built operations must be dropped here.
    job.Operations.clear();
    return job;
  }
  model::TOperationList& operations = job.Operations;
  // The front is always the opening that BuildReceipt emitted: a receipt opening for an invoice, a
  // storno opening for a credit note.
  if (auto* open = std::get_if<model::TReceiptOpening>(&operations.front())) open->Invoice = recipient;
  if (auto* open = std::get_if<model::TStornoOpening>(&operations.front())) {
    open->CreditNote = recipient;
    open->InvoiceNo = invoiceNo;
  }
  if (parCaps.RecipientInOpening) return job;
  // After the last payment: the receipt is paid in full there.
  auto last = operations.begin();
  // The recipient goes after the last payment, which puts it before the footer comments and the
  // closing.
  for (auto it = operations.begin(); it != operations.end(); ++it)
    if (std::holds_alternative<model::TPayment>(*it)) last = it;
  operations.insert(last + 1, model::TInvoiceRecipient{std::move(recipient)});
  return job;
}

TBuiltJob BuildTransfer(const TTransfer& parTransfer, const TFamilyCaps& parCaps, bool parWithdraw) {
  TBuiltJob job;
  if (parTransfer.Amount.IsNegative() || parTransfer.Amount.IsZero())
    job.Refusals.push_back(Error("E403", "'amount' must be positive"));
  // Both refusals may come together, and the cash move is added only when there is neither.
  if (!parCaps.MovesCash)
    job.Refusals.push_back(
        Error("E412", std::string(parWithdraw ? "Withdrawals" : "Deposits") + " are not supported by this device"));
  if (job.Refusals.empty())
    job.Operations.emplace_back(model::TCashMove{parWithdraw ? parTransfer.Amount.Negated() : parTransfer.Amount});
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
  // Without a value the setting's date-time stays empty.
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
  // The length in bytes comes from the lead byte; for example, 0xD0, the lead of a Cyrillic
  // letter, gives 2.
  const std::size_t first = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  const std::string code = platform::Utf8ToCp1251(text.substr(0, first));
  // The converted command must be a single byte. A '?' that came from another character means the
  // code page has no byte for it.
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
