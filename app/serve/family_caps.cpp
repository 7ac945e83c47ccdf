#include "app/serve/family_caps.h"

#include <iterator>
#include <utility>

#include "devices/receipt_codes.h"

namespace serve {

namespace {

using model::TFpDeviceType;

const char* const kAllGroups = "АБВГДЕЖЗ";

// Tremol prints an item name of exactly 36 characters, takes a six-character password and separates
// its fields with ";"; the other lengths are the ones the framed families print on a line of their paper.
// Datecs A and B and Eltrade take percents up to 99.00, the others up to 99.99; Tremol spreads an
// amount on the subtotal over the sales' one tax group and refuses it for several. Datecs C's sale
// needs a name.
const TFamilyCaps kFamilies[] = {
    {TFpDeviceType::Daisy, "daisy", "Daisy", 22, 42, 8, kAllGroups, true, true, true, false, 9999, false, false},
    {TFpDeviceType::DatecsA, "datecs-a", "Datecs", 36, 42, 8, kAllGroups, true, true, true, false, 9900, false, false},
    {TFpDeviceType::DatecsB, "datecs-b", "Datecs", 36, 42, 8, kAllGroups, true, true, true, false, 9900, false, false},
    {TFpDeviceType::DatecsC, "datecs-c", "Datecs", 36, 42, 8, kAllGroups, true, true, true, false, 9999, false, true},
    {TFpDeviceType::Eltrade, "eltrade", "Eltrade", 36, 42, 8, kAllGroups, true, true, true, false, 9900, false, false},
    {TFpDeviceType::Tremol, "tremol", "Tremol", 36, 42, 6, kAllGroups, false, false, false, true, 9999, true, false},
};
static_assert(std::size(kFamilies) == 6);

const TFamilyCaps kNone{TFpDeviceType::fpdtNone, "none", "", 0, 0, 0, "", false, false, false, false, 0, false, false};

// The API's names of the payment types, in its order.
const std::pair<const char*, model::TPaymentType> kPaymentTypeNames[] = {
    {"cash", model::TPaymentType::Cash},
    {"check", model::TPaymentType::Check},
    {"coupons", model::TPaymentType::Coupons},
    {"ext-coupons", model::TPaymentType::ExtCoupons},
    {"packaging", model::TPaymentType::Packaging},
    {"internal-usage", model::TPaymentType::InternalUsage},
    {"damage", model::TPaymentType::Damage},
    {"card", model::TPaymentType::Card},
    {"bank", model::TPaymentType::Bank},
    {"reserved1", model::TPaymentType::Reserved1},
    {"reserved2", model::TPaymentType::Reserved2},
};

}  // namespace

const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily) {
  for (const TFamilyCaps& caps : kFamilies)
    if (caps.Family == parFamily) return caps;
  return kNone;
}

std::vector<std::string> SupportedPaymentTypes(model::TFpDeviceType parFamily) {
  std::vector<std::string> names;
  const devices::TPaymentTypeCodes& codes = devices::PaymentTypeCodes(parFamily);
  for (const auto& [name, type] : kPaymentTypeNames)
    for (const auto& code : codes)
      if (code.first == type) names.emplace_back(name);
  return names;
}

std::optional<model::TPaymentType> PaymentTypeOf(const std::string& parApiName) {
  for (const auto& [name, type] : kPaymentTypeNames)
    if (parApiName == name) return type;
  return std::nullopt;
}

int MaxDepartment(model::TFpDeviceType parFamily) { return devices::MaxDepartment(parFamily); }

std::string TaxGroupLetter(int parGroup) {
  if (parGroup < 1 || parGroup > 8) return {};
  // Each Cyrillic capital takes two bytes in UTF-8.
  return std::string(kAllGroups + (parGroup - 1) * 2, 2);
}

}  // namespace serve
