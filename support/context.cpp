/*
 * Holds the services a driver takes from its surroundings and hands them out. Settings and the log
 * are optional, and each reader tests for null. A null clock or sleeper is replaced by the
 * system's at construction. Copies made by WithLog share one record of the messages logged once.
 */
#include "support/context.h"

#include <exception>
#include <mutex>
#include <set>

#include "model/errors.h"

namespace support {

// Shared through mLoggedOnce by a context and every copy of it; the mutex guards the set between
// threads.
struct TContext::TLoggedOnce {
  std::mutex Guard;
  std::set<std::string> Messages;
};

TContext::TContext() : TContext(nullptr, nullptr) {}

TContext::TContext(const TPrgSettings* parSettings, ILog* parLog, platform::IClock* parClock,
                   platform::ISleeper* parSleeper)
    : mSettings(parSettings),
      mLog(parLog),
      mClock(parClock ? parClock : &platform::SystemClock()),
      mSleeper(parSleeper ? parSleeper : &platform::SystemSleeper()),
      mLoggedOnce(std::make_shared<TLoggedOnce>()) {}

const TContext& TContext::Plain() {
  static const TContext plain;
  return plain;
}

const TPrgSettings& TContext::Settings() const {
  if (!mSettings) throw model::ERuvexError("The settings store has not been created");
  return *mSettings;
}

std::string TContext::Setting(const std::string& parName) const {
  return mSettings ? mSettings->Get(parName) : std::string();
}

int TContext::SettingAsInt(const std::string& parName, int parDefault) const {
  return mSettings ? support::SettingAsInt(*mSettings, parName, parDefault) : parDefault;
}

std::string TContext::ComputerName() const { return mSettings ? mSettings->GetComputerName() : std::string(); }

void TContext::LogQuietly(const std::string& parMessage) const {
  if (!mLog) return;
  try {
    mLog->Log(parMessage);
  } catch (const std::exception&) {
  }
}

void TContext::LogQuietlyOnce(const std::string& parMessage) const {
  if (!mLog) return;
  {
    std::lock_guard<std::mutex> lock(mLoggedOnce->Guard);
    // The message is marked before it is written, so one whose write fails is not tried again. The
    // lock is released before the write.
    if (!mLoggedOnce->Messages.insert(parMessage).second) return;
  }
  LogQuietly(parMessage);
}

TContext TContext::WithLog(ILog* parLog) const {
  // The copy keeps the settings, clock, sleeper, trace and the shared logged-once record; only the
  // log changes.
  TContext copy = *this;
  copy.mLog = parLog;
  return copy;
}

}  // namespace support
