// A date and time with a zone in a request becomes the local time of the clock's time zone.
#include <gtest/gtest.h>

#include "app/serve/api_models.h"
#include "fakes/fake_clock.h"

namespace {

TEST(RequestReading, ZonedTimesBecomeTheClocksLocalTime) {
  fakes::FakeClock sofia;
  sofia.UtcOffsetMinutes = 120;
  const struct {
    const char* Text;
    const char* Local;
  } cases[] = {
      {"2024-03-08T12:05:09.000Z", "2024-03-08 14:05:09"},
      {"2024-03-08T12:05:09+05:00", "2024-03-08 09:05:09"},
      {"2024-03-08T23:30:00-0030", "2024-03-09 02:00:00"},
      {"2024-12-31T22:15:00Z", "2025-01-01 00:15:00"},
      {"2024-03-08T12:05:09", "2024-03-08 12:05:09"},  // no zone: already local
  };
  for (const auto& c : cases) {
    const auto value = serve::ParseIsoInput(c.Text, sofia);
    ASSERT_TRUE(value.has_value()) << c.Text;
    EXPECT_EQ(model::FormatIsoSeconds(*value), c.Local) << c.Text;
  }
}

}  // namespace
