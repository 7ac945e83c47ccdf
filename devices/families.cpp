#include "devices/families.h"

#include <cctype>

#include "devices/daisy.h"
#include "devices/datecs_a.h"
#include "devices/datecs_b.h"
#include "devices/datecs_c.h"
#include "devices/eltrade.h"
#include "devices/tremol.h"

namespace devices {

namespace {

using model::TFpDeviceType;

template <class TDriver>
std::unique_ptr<driver::TFpBasic> Make(const support::TContext& parContext) {
  return std::make_unique<TDriver>(parContext);
}

using enum model::TPaymentType;

const char* const kAllGroups = "АБВГДЕЖЗ";

// Daisy: after cash, payments 1 and 2 default to check and credit (the device's user manual).
// Datecs A: C is a check, D a debit card; m..r are the additional payments named for the tax
// authority's kinds. Datecs B: J coupon, I voucher, D the health fund. Datecs C has cash and
// cards only: its payments 3 to 5 take any name. Eltrade and Tremol name every kind; Tremol's 9
// and 10 have programmable names and stand for the two reserved kinds.
constexpr TPaymentCode kDaisyPayments[] = {{Cash, "P"}, {Check, "N"}, {Card, "C"}};
constexpr TPaymentCode kDatecsAPayments[] = {{Cash, "P"},       {Check, "C"},     {Coupons, "m"},
                                             {ExtCoupons, "n"}, {Packaging, "o"}, {InternalUsage, "p"},
                                             {Damage, "q"},     {Card, "D"},      {Bank, "r"}};
constexpr TPaymentCode kDatecsBPayments[] = {
    {Cash, "P"}, {Coupons, "J"}, {ExtCoupons, "I"}, {Card, "C"}, {Reserved1, "D"}};
constexpr TPaymentCode kDatecsCPayments[] = {{Cash, "0"}, {Card, "1"}};
constexpr TPaymentCode kEltradePayments[] = {{Cash, "P"},      {Check, "N"},         {Coupons, "C"},  {ExtCoupons, "D"},
                                             {Packaging, "I"}, {InternalUsage, "J"}, {Damage, "K"},   {Card, "L"},
                                             {Bank, "M"},      {Reserved1, "Q"},     {Reserved2, "R"}};
constexpr TPaymentCode kTremolPayments[] = {{Cash, "0"},      {Check, "1"},         {Coupons, "2"},   {ExtCoupons, "3"},
                                            {Packaging, "4"}, {InternalUsage, "5"}, {Damage, "6"},    {Card, "7"},
                                            {Bank, "8"},      {Reserved1, "9"},     {Reserved2, "10"}};

// The older Tremol KL devices take codes 0 to 4 only: cash, then card, check and coupons (the
// defaults of their programmable 1 to 3), and 4 the foreign currency, which the service has no type for.
constexpr TPaymentCode kTremolKlPayments[] = {{Cash, "0"}, {Check, "2"}, {Coupons, "3"}, {Card, "1"}};

// Tremol prints an item name of exactly 36 characters, takes a six-character password and separates
// its fields with ";"; the other lengths are the ones the framed families print on a line of their
// paper. Datecs A and B and Eltrade take percents up to 99.00, the others up to 99.99; Tremol spreads
// an amount on the subtotal over the sales' one tax group and refuses it for several. Datecs C's sale
// needs a name. Departments: Datecs A's sale command takes 1-60 (its programming commands more),
// Datecs B 1-9, Tremol one byte 80h + the number (1-127), the others two digits.
// clang-format off
// Offer columns: code, manufacturer, item/comment text and password lengths, tax groups, payment
// types, cash moves, clock, ";" separates, price modifiers, invoices, largest percent (hundredths),
// subtotal amount in one group only, sale text required, highest department, the buyer's identifier
// types on an invoice (Daisy's recipient has no type field: the number goes as it is; Eltrade marks
// an EGN with "#", Datecs A also a foreigner's number with "*" and a service number with "^"), the
// recipient in the invoice's opening.
const TFamilyRow kFamilies[] = {
    {TFpDeviceType::Daisy, true, &Make<TFPDaisy>,
     {"daisy", "Daisy", 22, 42, 8, kAllGroups, kDaisyPayments, true, true, false, true, true, 9999, false, false, 99, "012", false}},
    {TFpDeviceType::DatecsA, true, &Make<TFpDatecsA>,
     {"datecs-a", "Datecs", 36, 42, 8, kAllGroups, kDatecsAPayments, true, true, false, true, true, 9900, false, false, 60, "0123", false}},
    {TFpDeviceType::DatecsB, true, &Make<TFpDatecsB>,
     {"datecs-b", "Datecs", 36, 42, 8, kAllGroups, kDatecsBPayments, true, true, false, true, true, 9900, false, false, 9, "0123", false}},
    {TFpDeviceType::DatecsC, true, &Make<TFpDatecsC>,
     {"datecs-c", "Datecs", 36, 42, 8, kAllGroups, kDatecsCPayments, true, true, false, true, true, 9999, false, true, 99, "0123", false}},
    {TFpDeviceType::Eltrade, true, &Make<TFpEltrade>,
     {"eltrade", "Eltrade", 36, 42, 8, kAllGroups, kEltradePayments, true, true, false, true, true, 9900, false, false, 60, "01", false}},
    {TFpDeviceType::Tremol, true, &Make<TFPTremol>,
     {"tremol", "Tremol", 36, 42, 6, kAllGroups, kTremolPayments, true, true, true, true, true, 9999, true, false, 127, "0123", true}},
};
// clang-format on

}  // namespace

std::span<const TFamilyRow> Families() { return kFamilies; }

std::span<const TPaymentCode> TremolKlPayments() { return kTremolKlPayments; }

bool IsTremolKlModel(const std::string& parModel) {
  std::string word;
  for (std::size_t i = 0; i <= parModel.size(); ++i) {
    const char c = i < parModel.size() ? parModel[i] : ' ';
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      continue;
    }
    if (word == "KL") return true;
    word.clear();
  }
  return false;
}

const TFamilyRow* FamilyRow(model::TFpDeviceType parType) {
  for (const TFamilyRow& row : kFamilies)
    if (row.Type == parType) return &row;
  return nullptr;
}

}  // namespace devices
