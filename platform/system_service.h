#pragma once
// The operating system's service manager: running the program as a service, registering it, and
// the folder a service keeps its files in. Windows has the Service Control Manager; elsewhere the
// init system (a systemd unit) starts `serve` as a plain process and stops it with SIGTERM, so
// these calls report that there is nothing to do.
#include <functional>
#include <optional>
#include <string>

namespace platform {

// What a service body tells the service manager.
class IServiceHost {
public:
  virtual ~IServiceHost() = default;
  // The service answers requests now. parStop is called (on another thread, at most once) when
  // the manager asks the service to stop; the body then winds down and returns.
  virtual void Running(std::function<void()> parStop) = 0;
  // The body is winding down (asked to or on its own): parStop is not called any more.
  virtual void Ending() = 0;
};

// Runs parBody as the service parName under the service manager, reporting its start, stop and
// exit code. std::nullopt when the manager did not start this process (run from a console).
std::optional<int> RunAsService(const std::string& parName, const std::function<int(IServiceHost&)>& parBody);

// Registers parName to start with the system, running parExecutable with parArguments as the
// system account; throws std::runtime_error with the system's reason when it cannot.
void InstallService(const std::string& parName, const std::string& parDisplayName, const std::string& parExecutable,
                    const std::string& parArguments);
// Stops parName when it runs (waiting up to parStopWaitMs) and removes it; throws when it cannot.
void UninstallService(const std::string& parName, int parStopWaitMs);

// The folder for a service's settings, log and journal, with a trailing separator:
// %ProgramData%\<name>\ on Windows, /var/lib/<lower-case name>/ elsewhere.
std::string ServiceDataFolder(const std::string& parName);

// parPath as a full path (a relative one is taken against the current folder) with a separator at
// its end: a service started elsewhere finds the same folder.
std::string AsFolder(const std::string& parPath);
// Creates the folder and the missing folders above it; throws std::runtime_error when it cannot.
void MakeFolders(const std::string& parPath);

}  // namespace platform
