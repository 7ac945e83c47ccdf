/*
 * Reads vendor codes, each a byte, a text or nothing, and looks them up by command in an ordered
 * list that is explicitly instantiated for two key types.
 */
#include "model/vendor_const.h"

#include <charconv>

#include "model/errors.h"
#include "model/text.h"

namespace model {

const char* const kUndefinedVendorCommand = "Недефинирана команда за вендора!";

long long TVendorCode::AsInteger() const {
  if (IsByte()) return std::get<std::uint8_t>(mValue);
  if (IsNull()) throw EConvertError("The vendor code is empty");
  // The text is trimmed before it is parsed, so " 12 " gives 12.
  const std::optional<long long> value = ParseInteger(Trim(std::get<std::string>(mValue)));
  if (!value) throw EConvertError("'" + std::get<std::string>(mValue) + "' is not a valid integer value");
  return *value;
}

std::string TVendorCode::AsText() const {
  if (IsByte()) return std::to_string(std::get<std::uint8_t>(mValue));
  if (IsText()) return std::get<std::string>(mValue);
  return {};
}

template <class T>
TVendorCode TFPVendorConstList<T>::GetVendorCode(T parCommand) const {
  for (const auto& entry : mList) {
    if (entry->Command != parCommand) continue;
    // The first entry for the command decides: if its code is null, the search stops and throws,
    // even when a later entry has a code.
    if (entry->VendorCode.IsNull()) break;
    return entry->VendorCode;
  }
  throw ERuvexError(kUndefinedVendorCommand);
}

// The template is defined here, so only these two key types link.
template class TFPVendorConstList<TFpCommand>;
template class TFPVendorConstList<TFpResultType>;

}  // namespace model
