/*
 * Checks that ParseFpDateTime reads a device's clock text as day, month, year, hour, minute and
 * optional second tokens, returning 0 when it cannot. It also checks that Now takes its time from
 * the clock passed in.
 */
#include "support/time_u.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "model/errors.h"

namespace support {
namespace {

TEST(ParseFpDateTime, DeviceClockTexts) {
  const struct {
    const char* text;
    const char* expected;  // nullptr: does not parse (0)
  } cases[] = {
      {"05-03-24 14:07:09", "2024-03-05 14:07:09"},
      {"05.03.2024 14:07", "2024-03-05 14:07:00"},
      {"5-3-24 14:7", "2024-03-05 14:07:00"},
      {"05-03-24 14:07:09 DST 7", "2024-03-05 14:07:09"},  // tokens after the sixth are ignored
      {"\r\n05 03 24--14..07::09\r\n", "2024-03-05 14:07:09"},
      {"29-02-2024 23:59:59", "2024-02-29 23:59:59"},
      {"05-03-124 10:00", "0124-03-05 10:00:00"},  // only a two-digit year gets "20"
      {"31-02-24 10:00:00", nullptr},
      {"", nullptr},
      {"05-03-24", nullptr},
      {"05-03-24 25:00", nullptr},
      {"05-03-24 14:60", nullptr},
      {"05-03-24 14:07:60", nullptr},
      {"05-13-24 14:07", nullptr},
      {"00-03-24 14:07", nullptr},
      {"05-03-24 14:07:0x", nullptr},
      {"'05-03'-24 14:07:09", nullptr},  // a quoted stretch is one token, quotes included
      {"05-03-\"24 14\":07:09", nullptr},
      {"05-03-24 14:07:99999999999999", nullptr},
  };
  // A zero result marks refusal. A two-digit year such as "24" becomes 2024, while "124" stays
  // year 124.
  for (const auto& c : cases) {
    const model::TDateTime v = ParseFpDateTime(c.text);
    if (c.expected)
      EXPECT_EQ(model::FormatIsoSeconds(v), c.expected) << c.text;
    else
      EXPECT_EQ(v, 0) << c.text;
  }
}

// The fake clock starts at 14:07:09, so after 1500 ms it reads 14:07:10.500. Formatting drops the
// millisecond, and decoding keeps it as 500.
TEST(TimeU, NowComesFromTheClock) {
  fakes::FakeClock clock;
  clock.SleepMs(1500);
  const model::TDateTimeParts p = model::DecodeDateTime(Now(clock));
  EXPECT_EQ(model::FormatIsoSeconds(Now(clock)), "2024-03-05 14:07:10");
  EXPECT_EQ(p.Millisecond, 500);
}

}  // namespace
}  // namespace support
