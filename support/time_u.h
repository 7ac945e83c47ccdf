#pragma once
#include <string>

#include "model/date_time.h"
#include "platform/clock.h"

namespace support {

// The clock text as the devices lay it out, day first ("05-03-24 14:07:09"): a device layout, not
// ISO 8601 (support/iso_date_time.h reads that). 0 when it does not parse. Never throws.
model::TDateTime ParseFpDateTime(const std::string& text);

// The local time on that clock as a date-time value.
model::TDateTime Now(const platform::IClock& parClock);

}  // namespace support
