#pragma once
// Virtual time for engine tests: sleeping advances the clock at once.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/date_time.h"
#include "platform/clock.h"

namespace fakes {

class FakeClock : public platform::IClock, public platform::ISleeper {
public:
  // Wall-clock time at virtual millisecond 0.
  model::TDateTimeParts Start{2024, 3, 5, 14, 7, 9, 0};
  std::int64_t NowMs = 0;
  bool Dst = false;
  int UtcOffsetMinutes = 0;  // the time zone LocalTimeOf reckons in
  std::vector<int> Sleeps;
  // Runs after each sleep, virtual time already advanced: what happens elsewhere while the code
  // under test waits (another writer letting go of a file, a device starting to answer).
  std::function<void()> OnSleep;

  platform::TLocalTime LocalNow() const override {
    auto p = model::DecodeDateTime(model::EncodeDateTime(Start) + NowMs / 86400000.0);
    return {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond};
  }
  std::int64_t MonotonicMs() const override { return NowMs; }
  bool IsDaylightSaving(const platform::TLocalTime&) const override { return Dst; }
  std::optional<platform::TLocalTime> LocalTimeOf(std::int64_t parUtcSeconds) const override {
    const std::int64_t local = parUtcSeconds + UtcOffsetMinutes * 60;
    const std::int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    const std::int64_t seconds = local - days * 86400;
    const auto p = model::DecodeDateTime(25569.0 + static_cast<double>(days));  // 25569: 1970-01-01
    return platform::TLocalTime{p.Year, p.Month, p.Day, static_cast<int>(seconds / 3600),
                                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60), 0};
  }
  void SleepMs(int ms) override {
    Sleeps.push_back(ms);
    NowMs += ms;
    if (OnSleep) OnSleep();
  }
  std::int64_t TotalSleptMs() const {
    std::int64_t t = 0;
    for (int s : Sleeps) t += s;
    return t;
  }
};

}  // namespace fakes
