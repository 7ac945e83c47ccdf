#include "app/serve/family_caps.h"

namespace serve {

namespace {

const char* const kAllGroups = "АБВГДЕЖЗ";

const TFamilyCaps kNone{"none", "", 0, 0, 0, "", {}, false, false, false, false, false};

}  // namespace

const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily) {
  const devices::TFamilyRow* row = devices::FamilyRow(parFamily);
  return row ? row->Offer : kNone;
}

bool IsKnownFamily(model::TFpDeviceType parFamily) { return devices::FamilyRow(parFamily) != nullptr; }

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
