#pragma once
// Year-first dates and times (ISO 8601's order) read by one parser. The forms differ in how
// strictly the text is examined: a client of the service writes ISO 8601 with its separators, a
// zone and fractions; the receipt scripts have always been read at fixed positions, and scripts in
// use rely on that.
#include <optional>
#include <string>
#include <string_view>

#include "model/date_time.h"
#include "platform/clock.h"

namespace support {

enum class TIsoForm {
  // "YYYY-MM-DD", optionally followed by 'T', 't' or a blank and "HH:MM", optionally ":SS" and a
  // fraction ("." or "," and digits; dropped), optionally "Z" or an offset "+HH", "+HHMM", "+HH:MM".
  // Every separator is checked and nothing may follow. Failure: "'<text>' is not an ISO 8601 date
  // and time".
  Iso,
  // The scripts' dates: the trimmed text read at fixed positions counted in characters (year 1-4,
  // month 6-7, day 9-10, hour 12-13, minute 15-16, second from 18, up to four digits); the
  // characters between the fields are not examined; 10 characters are a date alone, 16 a time
  // without seconds. Failure: "'<trimmed text>' is not a valid date and time".
  ScriptDate,
  // The scripts' clock setting: the same positions, the second (18-19) only when the trimmed text has
  // 19 characters or more; a field may have leading blanks and a sign. Failure: "'<field>' is not a
  // valid integer value" for the first field that is no number, else "Invalid argument to date encode".
  ScriptClock,
};

struct TIsoDateTime {
  model::TDateTimeParts Parts;       // as written; milliseconds 0
  std::optional<int> OffsetMinutes;  // east of UTC ("Z" is 0); none: a local time
};

// Throws model::EConvertError with the form's message when the text is not of that form.
TIsoDateTime ParseIso8601(std::string_view parText, TIsoForm parForm);
std::optional<TIsoDateTime> TryParseIso8601(std::string_view parText, TIsoForm parForm);

// The wall-clock time on parClock's time zone of a parsed value: a value with an offset is moved to
// UTC and then to that zone; one without is already local. None when the clock cannot tell.
std::optional<model::TDateTimeParts> LocalPartsOf(const TIsoDateTime& parValue, const platform::IClock& parClock);

// ScriptDate as a date-time value (throws as ParseIso8601).
model::TDateTime ParseIsoDateTime(const std::string& parText);

}  // namespace support
