/*
 * Splits a script line into fields at each ';', trimming each one, and turns field text into
 * decimals after MendDecimalSeparator has mended its separator. TryScriptStrToDecimal gives an
 * empty optional on bad text, while ScriptStrToDecimal raises EConvertError quoting the mended
 * text.
 */
#include "driver/script_line.h"

#include "model/errors.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace driver {

std::vector<std::string> SplitScriptLine(std::string_view parLine) {
  std::vector<std::string> fields = model::SplitAll(parLine, ";");
  for (auto& field : fields) field = model::Trim(field);
  return fields;
}

std::optional<model::TDecimal> TryScriptStrToDecimal(std::string_view parText) {
  return model::TDecimal::Parse(model::TFpUtil::MendDecimalSeparator(std::string(parText)));
}

model::TDecimal ScriptStrToDecimal(std::string_view parText) {
  const std::string mended = model::TFpUtil::MendDecimalSeparator(std::string(parText));
  if (auto value = model::TDecimal::Parse(mended)) return *value;
  throw model::EConvertError("'" + mended + "' is not a valid floating point value");
}

}  // namespace driver
