#pragma once
// One exchange as a line saw it, for comparing early completion with the fixed pauses: the frames
// written, when each went out, the outcome and when the exchange ended (virtual milliseconds).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "fakes/fake_serial_port.h"
#include "model/fp_result.h"

namespace fakes {

struct TTimedExchange {
  std::vector<Bytes> Writes;
  std::vector<std::int64_t> WriteTimes;
  model::TFpResultType Type = model::fprNone;
  std::int64_t EndMs = 0;
};

// Both modes send the same frames at the same moments and reach the same outcome. A failure ends at
// the same moment in both; a reply that is in ends the early exchange sooner (at earlyEndMs, when
// given).
inline void ExpectTimingModesAgree(const TTimedExchange& fixed, const TTimedExchange& early, model::TFpResultType type,
                                   std::size_t transmissions, bool failure,
                                   std::optional<std::int64_t> earlyEndMs = std::nullopt) {
  EXPECT_EQ(early.Writes, fixed.Writes);
  EXPECT_EQ(early.Writes.size(), transmissions);
  EXPECT_EQ(early.WriteTimes, fixed.WriteTimes);
  EXPECT_EQ(early.Type, type);
  EXPECT_EQ(fixed.Type, type);
  if (failure) {
    EXPECT_EQ(early.EndMs, fixed.EndMs);
  } else {
    EXPECT_LT(early.EndMs, fixed.EndMs);
  }
  if (earlyEndMs) {
    EXPECT_EQ(early.EndMs, *earlyEndMs);
  }
}

}  // namespace fakes
