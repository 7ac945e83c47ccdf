#pragma once
// Text helpers of the receipt script: lines, fields and numbers.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/decimal.h"

namespace driver {

// Splits at every ";" (n separators give n + 1 fields) and trims blanks and control characters.
std::vector<std::string> SplitScriptLine(std::string_view parLine);

// Decimal text with "," or "." as the decimal mark and an optional sign; no grouping, no exponent,
// no blanks. Independent of the C locale. Empty when the whole text is not such a number.
std::optional<model::TDecimal> TryScriptStrToDecimal(std::string_view parText);
// As above; raises model::EConvertError "'<text>' is not a valid floating point value", quoting the
// text with its decimal mark normalised (the form the conversion saw).
model::TDecimal ScriptStrToDecimal(std::string_view parText);

}  // namespace driver
