/*
 * Implements the system clock and sleeper on POSIX. Wall time comes from CLOCK_REALTIME and the
 * local time zone, elapsed time from CLOCK_MONOTONIC. Both objects are function-local statics that
 * are shared by every caller.
 */
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace platform {
namespace {

class TSystemClock : public IClock {
public:
  TLocalTime LocalNow() const override {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    ::localtime_r(&ts.tv_sec, &local);
    // localtime_r writes into the caller's tm, and the milliseconds come from the nanoseconds of
    // the same reading.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(ts.tv_nsec / 1000000)};
  }

  std::int64_t MonotonicMs() const override {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 5 s and 250000000 ns give 5250.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }

  bool IsDaylightSaving(const TLocalTime& local) const override {
    tm t{};
    t.tm_year = local.Year - 1900;
    t.tm_mon = local.Month - 1;
    t.tm_mday = local.Day;
    t.tm_hour = local.Hour;
    t.tm_min = local.Minute;
    t.tm_sec = local.Second;
    t.tm_isdst = -1;  // let the time zone rules decide
    // mktime fills tm_isdst using the zone rules; if it cannot convert the time, the answer is
    // false.
    if (::mktime(&t) == static_cast<time_t>(-1)) return false;
    return t.tm_isdst > 0;
  }
};

class TSystemSleeper : public ISleeper {
public:
  void SleepMs(int ms) override {
    if (ms <= 0) return;
    // For example, 1500 ms gives {1 s, 500000000 ns}. After a signal, nanosleep leaves the
    // remaining time in left, and the loop sleeps on from there.
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
};

}  // namespace

std::optional<TLocalTime> IClock::LocalTimeOf(std::int64_t parUtcSeconds) const {
  const time_t moment = static_cast<time_t>(parUtcSeconds);
  tm local{};
  if (!::localtime_r(&moment, &local)) return std::nullopt;
  // The milliseconds are always 0, because the input is whole seconds.
  return TLocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

IClock& SystemClock() {
  // Built on the first call and returned by reference afterwards.
  static TSystemClock clock;
  return clock;
}

ISleeper& SystemSleeper() {
  static TSystemSleeper sleeper;
  return sleeper;
}

}  // namespace platform
