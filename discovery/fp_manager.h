#pragma once
// Finding the device for a fiscal-memory number (settings first, then probing every serial port
// at every speed with every family) and listing the devices that answer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/fp_basic.h"
#include "model/device_info.h"
#include "support/context.h"

namespace discovery {

// The device a run is to use.
struct TFoundDevice {
  std::unique_ptr<driver::TFpBasic> Fp;  // configured, not open
  // In automatic mode, a device that a probe found without a fiscal-memory number asked for: the
  // caller remembers it in the settings (FpType, ComPort, ComBaudRate) for the next run.
  std::unique_ptr<model::TFpDeviceInfo> Remember;
};

// Every lookup reads the settings and writes its progress to the log of the context it is given;
// the drivers it makes keep that context, which must outlive them.
class TFpManagerBasic {
public:
  // The driver for the device; throws with a Bulgarian message when none qualifies. The context must
  // have settings.
  static TFoundDevice GetDevice(const support::TContext& parContext, const std::string& parFiscalMemoryNo);
  // A new driver of the family; null for fpdtNone and unknown values.
  static std::unique_ptr<driver::TFpBasic> CreateFp(model::TFpDeviceType parFpType,
                                                    const support::TContext& parContext);
  // Probes all serial ports; the devices found, in port order.
  static model::TFpDeviceInfoList ListComDevices(const support::TContext& parContext);

  // True when the status is fprOk, FpNo begins with the vendor letters and CheckModel accepts it.
  static bool IsValidDevice(driver::TFpBasic& parFp, const model::TFpResult& parStatus);
  // The system's serial ports sorted ignoring case; RUVEX_SERIAL_PORTS (comma-separated) replaces the list.
  static std::vector<std::string> ListSerialPorts();
  static std::vector<int> ListBaudRates();

  // ---- the probe, with the port objects made by parCreatePort (TFpBasic::CreatePort unless given) ----
  using TPortFactory =
      std::function<std::unique_ptr<platform::ISerialPort>(const std::string& parComPort, int parBaudRate)>;
  static TFoundDevice GetDevice(const support::TContext& parContext, const std::string& parFiscalMemoryNo,
                                const TPortFactory& parCreatePort);
  // Ports in parLeaveOut (names compared without regard to case) are not probed. With a deadline
  // (the context clock's MonotonicMs) no request is started after it: the exchange under way ends as
  // it would, the rest of that port's probe is left out and the log says so.
  static model::TFpDeviceInfoList ListComDevices(const support::TContext& parContext,
                                                 const TPortFactory& parCreatePort,
                                                 const std::vector<std::string>& parLeaveOut = {},
                                                 std::optional<std::int64_t> parDeadlineMs = std::nullopt);
  // The families the probe asks for, in the order of their rows (devices/families.h).
  static std::vector<model::TFpDeviceType> ProbeFamilies();
  static constexpr std::size_t kMaxProbeWorkers = 16;
  // Each port at each speed with each family until one answers; appends a descriptor per port found,
  // in the order of parComList. The ports are probed at the same time, at most kMaxProbeWorkers at
  // once, each on its own port object; the log reads as if they had been probed one after another.
  // Within one port at one speed a request that went unanswered is not sent again (probe_line.h).
  // parCreatePort is called from several threads at once; the context's clock and sleeper are read
  // from them too (the system's are stateless).
  static void ProbeDevices(const support::TContext& parContext, const std::vector<model::TFpDeviceType>& parFamilies,
                           const std::vector<std::string>& parComList, model::TFpDeviceInfoList& parList,
                           const std::vector<int>& parBaudList, const TPortFactory& parCreatePort,
                           std::optional<std::int64_t> parDeadlineMs = std::nullopt);

private:
  static std::unique_ptr<driver::TFpBasic> GetTcpDeviceFromSettings(const support::TContext& parContext,
                                                                    const std::string& parFiscalMemoryNo);
  static std::unique_ptr<driver::TFpBasic> GetSerialDeviceFromSettings(const support::TContext& parContext,
                                                                       const std::string& parFiscalMemoryNo);
};

}  // namespace discovery
