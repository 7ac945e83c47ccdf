#include "app/serve/family_caps.h"

#include <iterator>

namespace serve {

namespace {

using model::TFpDeviceType;

const char* const kAllGroups = "АБВГДЕЖЗ";

// Tremol prints an item name of exactly 36 characters, takes a six-character password and separates
// its fields with ";"; the other lengths are the ones the framed families print on a line of their paper.
const TFamilyCaps kFamilies[] = {
    {TFpDeviceType::Daisy, "daisy", "Daisy", 22, 42, 8, kAllGroups, true, true, true, false},
    {TFpDeviceType::DatecsA, "datecs-a", "Datecs", 36, 42, 8, kAllGroups, true, true, true, false},
    {TFpDeviceType::DatecsB, "datecs-b", "Datecs", 36, 42, 8, kAllGroups, true, true, true, false},
    {TFpDeviceType::DatecsC, "datecs-c", "Datecs", 36, 42, 8, "А", true, true, true, false},
    {TFpDeviceType::Eltrade, "eltrade", "Eltrade", 36, 42, 8, kAllGroups, true, true, true, false},
    {TFpDeviceType::Tremol, "tremol", "Tremol", 36, 42, 6, kAllGroups, true, true, false, true},
};
static_assert(std::size(kFamilies) == 6);

const TFamilyCaps kNone{TFpDeviceType::fpdtNone, "none", "", 0, 0, 0, "", false, false, false, false};

}  // namespace

const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily) {
  for (const TFamilyCaps& caps : kFamilies)
    if (caps.Family == parFamily) return caps;
  return kNone;
}

const std::vector<TPaymentMethod>& PaymentMethods() {
  // Every family has a code for these two; the drivers' third method (delayed payment) is no
  // payment type of the API.
  static const std::vector<TPaymentMethod> kMethods = {{"cash", model::TPaymentMethod::Cash},
                                                       {"card", model::TPaymentMethod::Card}};
  return kMethods;
}

std::string TaxGroupLetter(int parGroup) {
  if (parGroup < 1 || parGroup > 8) return {};
  // Each Cyrillic capital takes two bytes in UTF-8.
  return std::string(kAllGroups + (parGroup - 1) * 2, 2);
}

}  // namespace serve
