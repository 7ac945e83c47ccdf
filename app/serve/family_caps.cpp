/*
 * Answers what a device family, or one device, supports. CapsOf looks up the family's offer,
 * falling back to an empty one. CapsWith and DeviceCaps overlay a device's properties onto a copy
 * of that offer. SupportedPaymentTypes and PaymentTypeOf translate between the API's payment names
 * and model types. TaxGroupLetter slices a fixed UTF-8 string.
 */
#include "app/serve/family_caps.h"

#include <utility>

namespace serve {

namespace {

// Eight letters of two bytes each; group 3 takes bytes 4 and 5.
const char* const kAllGroups = "АБВГДЕЖЗ";

// The offer returned for families with no row, at static storage so CapsOf can return it by
// reference.
const TFamilyCaps kNone{"none", "", 0, 0, 0, "", {}, false, false, false, false, false, 0, false, false, 0, "", false};

// The API's names of the payment types, in its order.
const std::pair<const char*, model::TPaymentType> kPaymentTypeNames[] = {
    {"cash", model::TPaymentType::Cash},           {"check", model::TPaymentType::Check},
    {"coupons", model::TPaymentType::Coupons},     {"ext-coupons", model::TPaymentType::ExtCoupons},
    {"packaging", model::TPaymentType::Packaging}, {"internal-usage", model::TPaymentType::InternalUsage},
    {"damage", model::TPaymentType::Damage},       {"card", model::TPaymentType::Card},
    {"bank", model::TPaymentType::Bank},           {"reserved1", model::TPaymentType::Reserved1},
    {"reserved2", model::TPaymentType::Reserved2},
};

}  // namespace

const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily) {
  const devices::TFamilyRow* row = devices::FamilyRow(parFamily);
  return row ? row->Offer : kNone;
}

bool IsKnownFamily(model::TFpDeviceType parFamily) { return devices::FamilyRow(parFamily) != nullptr; }

TFamilyCaps CapsWith(const TFamilyCaps& parCaps, const TPrinterProps& parProps) {
  TFamilyCaps caps = parCaps;
  // Only positive lengths override; the default of 0 keeps the family's value.
  if (parProps.ItemTextMaxLength > 0) caps.ItemTextMaxLength = parProps.ItemTextMaxLength;
  if (parProps.CommentTextMaxLength > 0) caps.CommentTextMaxLength = parProps.CommentTextMaxLength;
  return caps;
}

TFamilyCaps DeviceCaps(model::TFpDeviceType parFamily, const std::string& parModel, const TPrinterProps& parProps) {
  TFamilyCaps caps = CapsWith(CapsOf(parFamily), parProps);
  // An explicit KlPaymentCodes wins; when it is unset, the model name decides. A true result
  // replaces the whole payment list.
  if (parFamily == model::TFpDeviceType::Tremol && parProps.KlPaymentCodes.value_or(devices::IsTremolKlModel(parModel)))
    caps.PaymentTypes = devices::TremolKlPayments();
  return caps;
}

std::vector<std::string> SupportedPaymentTypes(const TFamilyCaps& parCaps, const TPrinterProps& parProps) {
  std::vector<std::string> names;
  for (const auto& [name, type] : kPaymentTypeNames) {
    // A name is listed when the properties map it or any offered code has its type. Iterating the
    // name table keeps the API's order and lists each name once.
    bool coded = parProps.PaymentCodes.count(name) > 0;
    for (const devices::TPaymentCode& code : parCaps.PaymentTypes) coded = coded || code.Type == type;
    if (coded) names.emplace_back(name);
  }
  return names;
}

std::optional<model::TPaymentType> PaymentTypeOf(const std::string& parApiName) {
  for (const auto& [name, type] : kPaymentTypeNames)
    if (parApiName == name) return type;
  return std::nullopt;
}

std::string TaxGroupLetter(int parGroup) {
  // Numbers outside 1..8 give an empty string, which also keeps the slice inside the eight
  // letters.
  if (parGroup < 1 || parGroup > 8) return {};
  // Each Cyrillic capital takes two bytes in UTF-8.
  return std::string(kAllGroups + (parGroup - 1) * 2, 2);
}

}  // namespace serve
