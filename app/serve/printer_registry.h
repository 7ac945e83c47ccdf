#pragma once
// The printers the service serves, by id: the devices configured in the settings that answer,
// then those found on the serial ports. Detection rebuilds the list; while it runs the list is
// not ready.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/serve/device_jobs.h"
#include "app/serve/family_caps.h"
#include "app/serve/printer_queue.h"

namespace serve {

// A device the settings name; an empty id means "its serial number", as for a device found.
struct TConfiguredPrinter {
  std::string Id;
  TDeviceAddress Address;
};

// The printers of the settings: ServePrinters=ID,ID,... with FpType.ID and either ComPort.ID and
// ComBaudRate.ID (a serial device) or Ipv4Address.ID, Ipv4Port.ID and LanPassword.ID (TCP) for each,
// and the single device of DeviceAuto=0, ComType=ctTcp, FpType, Ipv4Address, Ipv4Port, LanPassword.
// parSetting reads a key; a printer whose keys do not make an address is left out with a line in
// parProblems.
std::vector<TConfiguredPrinter> ConfiguredPrinters(const std::function<std::string(const std::string&)>& parSetting,
                                                   std::vector<std::string>& parProblems);

struct TPrinter {
  std::string Id;
  TKnownDevice Device;
  std::unique_ptr<TPrinterQueue> Queue;
  bool Probed = false;  // found by probing a serial port, not named in the settings
};

// How a detection goes, as the service's settings say at its start.
struct TDetectionPolicy {
  bool AutoDetect = true;                  // probe the serial ports
  std::vector<std::string> ExcludedPorts;  // never probed (a printer the settings name there is kept)
  int TimeoutSeconds = 0;                  // no probe request is started after it (0: no bound)
};


class TPrinterRegistry {
public:
  using TLog = std::function<void(const std::string&)>;
  TPrinterRegistry(IDeviceJobs& parJobs, std::vector<TConfiguredPrinter> parConfigured, TLog parLog);

  // Rebuilds the list; false (and nothing done) when a detection is already running.
  bool Detect();
  // The configured printers of the next detection (waits for one under way to end).
  void SetConfigured(std::vector<TConfiguredPrinter> parConfigured);
  // The same, and the printer of parChanged served at once as it is now configured: asked for its
  // status and listed (in place of one of that id) when it answers, taken off the list when it is
  // no longer configured, with no detection of the rest. Empty text when it is served or removed;
  // otherwise why it is not served (it stays configured for the next detection).
  std::string SetConfigured(std::vector<TConfiguredPrinter> parConfigured, const std::string& parChanged);
  // Read at the start of each detection (by default: probe every port, unbounded).
  void SetPolicy(std::function<TDetectionPolicy()> parPolicy);
  // Printers a probe found on these ports (compared without regard to case) are no longer served;
  // their queues finish what they hold. Printers the settings name stay.
  void DropProbed(const std::vector<std::string>& parPorts);
  bool Detecting() const { return mDetecting; }
  // A detection has ended and none runs: until the first has ended the list is not the devices'.
  bool Ready() const { return mDetected && !mDetecting; }
  std::shared_ptr<TPrinter> Find(const std::string& parId) const;
  std::vector<std::shared_ptr<TPrinter>> All() const;

private:
  // A configured device that raised while it was asked counts as one that did not answer.
  bool IdentifyQuietly(TDeviceAddress& parAddress, TKnownDevice& parFound);
  IDeviceJobs& mJobs;
  std::mutex mConfiguredGuard;  // held through a detection
  std::vector<TConfiguredPrinter> mConfigured;
  std::function<TDetectionPolicy()> mPolicy;
  TLog mLog;
  std::atomic<bool> mDetecting{false};
  std::atomic<bool> mDetected{false};
  mutable std::mutex mGuard;
  std::map<std::string, std::shared_ptr<TPrinter>> mPrinters;
};

// The device-info object of a printer, with the text lengths and payment types of its properties.
nlohmann::ordered_json DeviceInfo(const TPrinter& parPrinter, const TPrinterProps& parProps = {});

}  // namespace serve
