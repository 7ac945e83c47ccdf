#include "devices/receipt_codes.h"

namespace devices {

namespace {

using model::TFpDeviceType;
using model::TPaymentType;
using enum model::TPaymentType;

// Daisy: after cash, payments 1 and 2 default to check and credit (the device's user manual).
// Datecs A: C is a check, D a debit card; m..r are the additional payments named for the tax
// authority's kinds. Datecs B: J coupon, I voucher, D the health fund. Datecs C has cash and
// cards only: its payments 3 to 5 take any name. Eltrade and Tremol name every kind; Tremol's 9
// and 10 have programmable names and stand for the two reserved kinds.
const TPaymentTypeCodes kDaisy = {{Cash, "P"}, {Check, "N"}, {Card, "C"}};
const TPaymentTypeCodes kDatecsA = {{Cash, "P"},       {Check, "C"},     {Coupons, "m"},
                                    {ExtCoupons, "n"}, {Packaging, "o"}, {InternalUsage, "p"},
                                    {Damage, "q"},     {Card, "D"},      {Bank, "r"}};
const TPaymentTypeCodes kDatecsB = {{Cash, "P"}, {Coupons, "J"}, {ExtCoupons, "I"}, {Card, "C"}, {Reserved1, "D"}};
const TPaymentTypeCodes kDatecsC = {{Cash, "0"}, {Card, "1"}};
const TPaymentTypeCodes kEltrade = {{Cash, "P"},      {Check, "N"},         {Coupons, "C"},  {ExtCoupons, "D"},
                                    {Packaging, "I"}, {InternalUsage, "J"}, {Damage, "K"},   {Card, "L"},
                                    {Bank, "M"},      {Reserved1, "Q"},     {Reserved2, "R"}};
const TPaymentTypeCodes kTremol = {{Cash, "0"},      {Check, "1"},         {Coupons, "2"},   {ExtCoupons, "3"},
                                   {Packaging, "4"}, {InternalUsage, "5"}, {Damage, "6"},    {Card, "7"},
                                   {Bank, "8"},      {Reserved1, "9"},     {Reserved2, "10"}};
const TPaymentTypeCodes kNone;

}  // namespace

const TPaymentTypeCodes& PaymentTypeCodes(TFpDeviceType parFamily) {
  switch (parFamily) {
    case TFpDeviceType::Daisy: return kDaisy;
    case TFpDeviceType::DatecsA: return kDatecsA;
    case TFpDeviceType::DatecsB: return kDatecsB;
    case TFpDeviceType::DatecsC: return kDatecsC;
    case TFpDeviceType::Eltrade: return kEltrade;
    case TFpDeviceType::Tremol: return kTremol;
    default: return kNone;
  }
}

int MaxDepartment(TFpDeviceType parFamily) {
  switch (parFamily) {
    case TFpDeviceType::DatecsA: return 60;  // the sale command's range; the programming commands take more
    case TFpDeviceType::DatecsB: return 9;
    case TFpDeviceType::DatecsC: return 99;
    case TFpDeviceType::Eltrade: return 60;
    case TFpDeviceType::Tremol: return 19;  // one byte, 80h + the number; the manual shows up to 19
    case TFpDeviceType::Daisy: return 99;   // two digits; the sale prints the department's own name
    default: return 0;
  }
}

std::string ModifierSuffix(const model::TPriceModifier& parModifier, char parAmountMark) {
  return (parModifier.IsPercent() ? std::string(",") : std::string(1, parAmountMark)) +
         parModifier.Signed().FixedText(2);
}

std::string FramedSaleData(const model::TSale& parSale, const model::TDecimal& parPrice,
                           const model::TDecimal& parQuantity, char parAmountMark) {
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
