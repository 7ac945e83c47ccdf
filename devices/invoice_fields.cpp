#include "devices/invoice_fields.h"

#include "model/text.h"

namespace devices {

std::string CutTo(const std::string& parText, std::size_t parLength) {
  return model::Trim(model::Utf8Left(parText, parLength));
}

namespace {

struct TFamilyLimits {
  const char* Code;
  TRecipientLimits Limits;
};

// Names, receiver, issuer, address, city; identifier and VAT number from-to. Daisy's manual leaves
// the lengths to the device, which cuts on the right; the identifier and VAT number take at most 14
// characters as on the other families, and the lengths together fit its frame of 219 bytes.
// Datecs A: EIK 9-14, names 26, VAT number 10-14, address lines 28 and 34. Datecs B: names and
// address lines 36, VAT number 14. Datecs C: texts 36, identifier 8-13, VAT number 10-14. Eltrade:
// EIK 9-10, names 26, VAT number 10-14, address lines 36. Tremol: recipient 26, buyer 16, VAT number
// and identifier 13, address and city one field of 30 (it takes no issuer).
constexpr TFamilyLimits kLimits[] = {
    {"daisy", {36, 36, 36, 36, 36, 0, 14, 0, 14}},    {"datecs-a", {26, 26, 26, 28, 34, 9, 14, 10, 14}},
    {"datecs-b", {36, 36, 36, 36, 36, 0, 14, 0, 14}}, {"datecs-c", {36, 36, 36, 36, 36, 8, 13, 10, 14}},
    {"eltrade", {26, 26, 26, 36, 36, 9, 10, 10, 14}}, {"tremol", {26, 16, 26, 30, 30, 0, 13, 0, 13}},
};

}  // namespace

const TRecipientLimits* RecipientLimitsOf(std::string_view parFamilyCode) {
  for (const TFamilyLimits& family : kLimits)
    if (parFamilyCode == family.Code) return &family.Limits;
  return nullptr;
}

std::string IdentifierTypeCode(model::TIdentifierType parType) { return std::to_string(static_cast<int>(parType)); }

std::string PreviousNumber(const std::string& parCounter) {
  const std::string digits = model::Trim(parCounter);
  const std::optional<long long> value = model::ParseInteger(digits);
  if (!value || *value <= 0 || digits.find_first_not_of("0123456789") != std::string::npos) return {};
  std::string previous = std::to_string(*value - 1);
  if (previous.size() < digits.size()) previous.insert(0, digits.size() - previous.size(), '0');
  return previous;
}

std::string HashMarkedRecipient(const model::TRecipient& parRecipient, const TRecipientLengths& parLengths,
                                bool parAllMarks) {
  const model::TRecipient& r = parRecipient;
  const TRecipientLengths& n = parLengths;
  std::string mark;
  if (r.IdentifierType == model::TIdentifierType::Egn) mark = "#";
  if (parAllMarks && r.IdentifierType == model::TIdentifierType::Foreigner) mark = "*";
  if (parAllMarks && r.IdentifierType == model::TIdentifierType::Official) mark = "^";
  return mark + CutTo(r.Identifier, n.Identifier) + "\t" + CutTo(r.Issuer, n.Name) + "\t" + CutTo(r.Receiver, n.Name) +
         "\t" + CutTo(r.Name, n.Name) + "\t" + CutTo(r.VatNumber, n.VatNumber) + "\t" + CutTo(r.Address, n.Address) +
         "\n" + CutTo(r.City, n.City);
}

driver::TFpResultPtr CheckInvoiceRange(driver::TFpResultPtr parRead, const std::string& parSeparator,
                                       std::size_t parFirst, const std::string& parHowToSet) {
  if (parRead->ResultType != model::fprOk) return parRead;
  const auto fields = model::SplitAll(parRead->ResponseRaw, parSeparator);
  const auto number = [&](std::size_t parIndex) -> long long {
    if (fields.size() <= parFirst + parIndex) return 0;
    return model::ParseInteger(model::Trim(fields[parFirst + parIndex])).value_or(0);
  };
  const long long start = number(0), end = number(1), current = number(2);
  std::string refusal;
  if (start <= 0 || end <= 0)
    refusal = "The device has no invoice number range; set it with " + parHowToSet + " before issuing invoices";
  else if (current > end)
    refusal = "The device's invoice number range " + std::to_string(start) + ".." + std::to_string(end) +
              " is used up; set a new one with " + parHowToSet;
  if (!refusal.empty()) return driver::Refusal(refusal);
  parRead->InvoiceNo = model::Trim(fields[parFirst + 2]);
  return parRead;
}

driver::TFpResultPtr OpenAfterRange(driver::TFpResultPtr parRange,
                                    const std::function<driver::TFpResultPtr()>& parOpen) {
  if (parRange->ResultType != model::fprOk) return parRange;
  driver::TFpResultPtr result = parOpen();
  result->InvoiceNo = parRange->InvoiceNo;
  return result;
}

}  // namespace devices
