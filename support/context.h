#pragma once
// What a driver, an engine or discovery takes from its surroundings: the clock, the sleeper, the
// settings (read only) and the log. The app layer makes one and passes it where drivers and
// discovery are made; it must outlive them. Two jobs on two devices may share one context: nothing in
// it changes once it is made but the log's file and the record of lines logged once.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "support/logger.h"
#include "support/settings.h"
#include "support/wire_trace.h"

namespace support {

class TContext {
public:
  // No settings, no log, the system's clock and sleeper.
  TContext();
  // Null clock or sleeper: the system's.
  TContext(const TPrgSettings* parSettings, ILog* parLog, platform::IClock* parClock = nullptr,
           platform::ISleeper* parSleeper = nullptr);
  // The context drivers get when nobody passes one: no settings, no log, system time.
  static const TContext& Plain();

  platform::IClock& Clock() const { return *mClock; }
  platform::ISleeper& Sleeper() const { return *mSleeper; }

  bool HasSettings() const { return mSettings != nullptr; }
  // Throws when there are none.
  const TPrgSettings& Settings() const;
  // The effective value; empty without settings.
  std::string Setting(const std::string& parName) const;
  // The integer value, or parDefault when missing, empty, not an integer or without settings.
  int SettingAsInt(const std::string& parName, int parDefault) const;
  // The settings' computer name; empty without settings.
  std::string ComputerName() const;

  ILog* Log() const { return mLog; }
  // Writes a progress line to the log when there is one. Progress lines are diagnostics: a log held
  // by another program must not stop an exchange or a device lookup, so errors are swallowed.
  void LogQuietly(const std::string& parMessage) const;
  // The same, once for each distinct message among this context and the contexts made from it.
  void LogQuietlyOnce(const std::string& parMessage) const;

  // The same services writing to another log (a probe holds its lines until they can be written in order).
  TContext WithLog(ILog* parLog) const;

  // The wire trace the exchanges are written to; null: none.
  ITrace* Trace() const { return mTrace; }
  void SetTrace(ITrace* parTrace) { mTrace = parTrace; }

private:
  struct TLoggedOnce;
  const TPrgSettings* mSettings = nullptr;
  ILog* mLog = nullptr;
  ITrace* mTrace = nullptr;
  platform::IClock* mClock;
  platform::ISleeper* mSleeper;
  std::shared_ptr<TLoggedOnce> mLoggedOnce;
};

}  // namespace support
