/*
 * Keeps one process-wide set of services in static pointers. Settings and Logger throw while
 * theirs is unset, and Clock and Sleeper fall back to the system's. TRuntimeScope installs
 * services for its lifetime and then puts back what was there, so scopes must end in the reverse
 * order they began. LogQuietly and LogQuietlyOnce write through the installed logger and swallow
 * its std::exception errors.
 */
#include "support/runtime.h"

#include <exception>
#include <mutex>
#include <set>

#include "model/errors.h"

namespace support {

TPrgSettings* TRuntime::sSettings = nullptr;
TLogger* TRuntime::sLogger = nullptr;
platform::IClock* TRuntime::sClock = nullptr;
platform::ISleeper* TRuntime::sSleeper = nullptr;

TPrgSettings& TRuntime::Settings() {
  if (!sSettings) throw model::ERuvexError("The settings store has not been created");
  return *sSettings;
}

TLogger& TRuntime::Logger() {
  if (!sLogger) throw model::ERuvexError("The log has not been created");
  return *sLogger;
}

platform::IClock& TRuntime::Clock() { return sClock ? *sClock : platform::SystemClock(); }

platform::ISleeper& TRuntime::Sleeper() { return sSleeper ? *sSleeper : platform::SystemSleeper(); }

bool TRuntime::HasSettings() { return sSettings != nullptr; }

bool TRuntime::HasLogger() { return sLogger != nullptr; }

void LogQuietly(const std::string& parMessage) {
  if (!TRuntime::HasLogger()) return;
  try {
    TRuntime::Logger().Log(parMessage);
  } catch (const std::exception&) {
  }
}

void LogQuietlyOnce(const std::string& parMessage) {
  static std::mutex sGuard;
  static std::set<std::string> sLogged;
  {
    std::lock_guard<std::mutex> lock(sGuard);
    // The record is process-wide and is marked before the write, so a message sent while no logger
    // is installed is never written later either.
    if (!sLogged.insert(parMessage).second) return;
  }
  LogQuietly(parMessage);
}

TRuntimeScope::TRuntimeScope(TPrgSettings* settings, TLogger* logger, platform::IClock* clock,
                             platform::ISleeper* sleeper)
    : mSettings(TRuntime::sSettings), mLogger(TRuntime::sLogger), mClock(TRuntime::sClock), mSleeper(TRuntime::sSleeper) {
  // Only a non-null argument replaces the current service; a null keeps what an outer scope
  // installed.
  if (settings) TRuntime::sSettings = settings;
  if (logger) TRuntime::sLogger = logger;
  if (clock) TRuntime::sClock = clock;
  if (sleeper) TRuntime::sSleeper = sleeper;
}

TRuntimeScope::~TRuntimeScope() {
  // All four are restored, including those this scope left unchanged.
  TRuntime::sSettings = mSettings;
  TRuntime::sLogger = mLogger;
  TRuntime::sClock = mClock;
  TRuntime::sSleeper = mSleeper;
}

}  // namespace support
