#include "devices/invoice_fields.h"

#include "model/text.h"

namespace devices {

std::string CutTo(const std::string& parText, std::size_t parLength) {
  return model::Trim(model::Utf8Left(parText, parLength));
}

std::string IdentifierTypeCode(model::TIdentifierType parType) { return std::to_string(static_cast<int>(parType)); }

std::string HashMarkedRecipient(const model::TRecipient& parRecipient, const TRecipientLengths& parLengths) {
  const model::TRecipient& r = parRecipient;
  const TRecipientLengths& n = parLengths;
  const std::string mark = r.IdentifierType == model::TIdentifierType::Egn ? "#" : "";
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
