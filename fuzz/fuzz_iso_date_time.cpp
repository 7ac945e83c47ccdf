// Year-first date-times: receipt scripts' dates (fixed positions, "YYYY-MM-DD[ HH:MM[:SS]]"), their
// clock setting, and ISO 8601 as clients of the service write it. Any text either gives a real
// calendar moment (the script dates reading back the same when written out again), or raises a
// conversion error with a message; nothing else.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "model/date_time.h"
#include "model/errors.h"
#include "support/iso_date_time.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const support::TIsoForm form : {support::TIsoForm::Iso, support::TIsoForm::ScriptClock}) {
    try {
      const support::TIsoDateTime v = support::ParseIso8601(text, form);
      FUZZ_CHECK(model::IsValidDateTime(v.Parts), "an accepted date-time that does not exist");
      FUZZ_CHECK(!v.OffsetMinutes || (*v.OffsetMinutes > -1440 && *v.OffsetMinutes < 1440), "an offset of a day");
    } catch (const model::EConvertError& e) {
      FUZZ_CHECK(*e.what() != '\0', "a conversion error without a message");
    }
  }
  model::TDateTime value = 0;
  try {
    value = support::ParseIsoDateTime(text);
  } catch (const model::EConvertError& e) {
    FUZZ_CHECK(*e.what() != '\0', "a conversion error without a message");
    return 0;
  } catch (const std::exception& e) {
    FUZZ_CHECK(false, std::string("a date text raised something other than a conversion error: ") + e.what());
  }
  FUZZ_CHECK(std::isfinite(value) && value > -693594 && value < 2958466, "a date-time outside years 1 to 9999");
  const std::string written = model::FormatIsoSeconds(value);
  FUZZ_CHECK(support::ParseIsoDateTime(written) == value, "a parsed date-time does not read back: " + written);
  return 0;
}
