/*
 * Builds the receipt data that several families share: the payment codes are copied from the
 * family table, and a sale or subtotal is written in the framed text layout with an optional
 * discount or surcharge appended through ModifierSuffix.
 */
#include "devices/receipt_codes.h"

#include "devices/families.h"

namespace devices {

TPaymentTypeCodes PaymentTypeCodes(model::TFpDeviceType parFamily) {
  TPaymentTypeCodes codes;
  // FamilyRow gives null for an unknown family, so the list stays empty rather than failing.
  if (const TFamilyRow* row = FamilyRow(parFamily))
    for (const TPaymentCode& payment : row->Offer.PaymentTypes) codes.emplace_back(payment.Type, payment.Code);
  return codes;
}

std::string ModifierSuffix(const model::TPriceModifier& parModifier, char parAmountMark) {
  return (parModifier.IsPercent() ? std::string(",") : std::string(1, parAmountMark)) +
         parModifier.Signed().FixedText(2);
}

std::string FramedSaleData(const model::TSale& parSale, const model::TDecimal& parPrice,
                           const model::TDecimal& parQuantity, char parAmountMark) {
  // A nonzero department takes the tax group's place, followed by a TAB; a tax group letter is
  // placed directly before the price with no separator.
  std::string data = parSale.Text1 + "\n" + parSale.Text2 + "\t" +
                     (parSale.Department != 0 ? std::to_string(parSale.Department) + "\t" : parSale.TaxGroup) +
                     parPrice.GeneralText() + "*" + parQuantity.GeneralText();
  if (parSale.Modifier) data += ModifierSuffix(*parSale.Modifier, parAmountMark);
  return data;
}

std::string FramedSubtotalData(const std::optional<model::TPriceModifier>& parModifier, char parAmountMark) {
  return "10" + (parModifier ? ModifierSuffix(*parModifier, parAmountMark) : std::string());
}

}  // namespace devices
