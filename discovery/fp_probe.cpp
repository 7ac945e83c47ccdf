// Listing the devices on the serial ports: every port, at every speed, with every family; the ports
// at the same time, each on its own thread and its own port object.
#include <algorithm>
#include <cstdlib>
#include <exception>

#include "devices/families.h"
#include "discovery/fp_manager.h"
#include "discovery/ordered_jobs.h"
#include "discovery/probe_line.h"
#include "model/fp_util.h"
#include "model/text.h"
#include "platform/system.h"

namespace discovery {

using model::TFpDeviceType;

namespace {

// Names joined by commas; a name with a blank, a comma or a double quote is quoted, inner quotes doubled.
std::string CommaText(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ",";
    const std::string& name = names[i];
    if (name.find_first_of(" ,\"") == std::string::npos) {
      out += name;
      continue;
    }
    out += '"';
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += '"';
  }
  return out;
}

// A log that keeps its lines.
struct THeldLines final : support::ILog {
  std::vector<std::string> Lines;
  void Log(const std::string& parMessage) override { Lines.push_back(parMessage); }
};

// Whether the detection's time is up; then the probe of the port ends here, logged once.
struct TProbeDeadline {
  std::optional<std::int64_t> AtMs;
  bool Passed(const support::TContext& context, const std::string& portName) const {
    if (!AtMs || context.Clock().MonotonicMs() < *AtMs) return false;
    context.LogQuietly("Port " + portName + ": the detection time ran out; the rest of its probe is left out");
    return true;
  }
};

// The families one after another on the port at its speed; the device of the first that answers
// with a status IsValidDevice accepts, or null. parTimeUp: the deadline passed before the probe ended.
std::unique_ptr<model::TFpDeviceInfo> ProbeSpeed(const support::TContext& context,
                                                 const std::vector<TFpDeviceType>& families,
                                                 platform::ISerialPort& port, const std::string& portName,
                                                 int speed, const TProbeDeadline& deadline, bool& timeUp) {
  TProbeLine line(port);
  for (TFpDeviceType family : families) {
    if ((timeUp = deadline.Passed(context, portName))) return nullptr;
    std::unique_ptr<driver::TFpBasic> fp = TFpManagerBasic::CreateFp(family, context);
    if (!fp) continue;
    line.StartProbe();
    fp->Init(&line);  // lent: the driver leaves it open for the next family
    driver::TFpResultPtr status;
    try {
      status = fp->GetStatus(true);
    } catch (const TRepeatedSilence&) {
      continue;  // this family's request already went unanswered at this speed
    }
    if (TFpManagerBasic::IsValidDevice(*fp, *status)) {
      auto info = std::make_unique<model::TFpDeviceInfo>(family, portName, speed);
      info->DeviceMemoryNumber = status->FpMem;
      info->DeviceNumber = status->FpNo;
      info->LastSequenceNo = fp->LastSequenceNo();
      return info;
    }
  }
  return nullptr;
}

// Each speed until a family answers; the device found, or null.
std::unique_ptr<model::TFpDeviceInfo> ProbePort(const support::TContext& context,
                                                const std::vector<TFpDeviceType>& families, const std::string& portName,
                                                const std::vector<int>& speeds,
                                                const TFpManagerBasic::TPortFactory& createPort,
                                                const TProbeDeadline& deadline) {
  for (const int speed : speeds) {
    if (deadline.Passed(context, portName)) return nullptr;
    std::unique_ptr<platform::ISerialPort> port;
    try {
      port = createPort(portName, speed);
      port->Open();
    } catch (const std::exception& e) {
      // A port that does not open at one speed is not tried at the others; the system's reason
      // (no such device, not a serial line, in use) is all a user has to go on.
      context.LogQuietly("Port " + portName + " skipped: " + e.what());
      return nullptr;
    } catch (...) {
      context.LogQuietly("Port " + portName + " skipped: unknown error");
      return nullptr;
    }
    std::unique_ptr<model::TFpDeviceInfo> device;
    // Any other error ends the probe of this port only: the other ports' devices are still listed.
    bool broken = false, timeUp = false;
    try {
      device = ProbeSpeed(context, families, *port, portName, speed, deadline, timeUp);
    } catch (...) {
      broken = true;
    }
    try {
      if (port->IsOpen()) port->Close();
    } catch (...) {
    }
    if (device || broken || timeUp) return device;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> TFpManagerBasic::ListSerialPorts() {
  std::vector<std::string> names;
  // Set (even to nothing) it names the ports to use instead of those the system reports.
  if (const char* list = std::getenv("RUVEX_SERIAL_PORTS")) {
    for (const std::string& part : model::SplitAll(list, ",")) {
      std::string name = model::Trim(part);
      if (!name.empty()) names.push_back(std::move(name));
    }
  } else {
    names = platform::SerialPortNames();
  }
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return model::NaturalLess(a, b); });
  return names;
}

std::vector<int> TFpManagerBasic::ListBaudRates() { return {9600, 115200, 19200, 2400}; }

std::vector<TFpDeviceType> TFpManagerBasic::ProbeFamilies() {
  std::vector<TFpDeviceType> families;
  for (const devices::TFamilyRow& row : devices::Families())
    if (row.Probed) families.push_back(row.Type);
  return families;
}

model::TFpDeviceInfoList TFpManagerBasic::ListComDevices(const support::TContext& parContext) {
  return ListComDevices(parContext, driver::TFpBasic::CreatePort);
}

model::TFpDeviceInfoList TFpManagerBasic::ListComDevices(const support::TContext& parContext,
                                                         const TPortFactory& parCreatePort,
                                                         const std::vector<std::string>& parLeaveOut,
                                                         std::optional<std::int64_t> parDeadlineMs) {
  std::vector<std::string> ports = ListSerialPorts();
  std::erase_if(ports, [&](const std::string& port) {
    return std::any_of(parLeaveOut.begin(), parLeaveOut.end(),
                       [&](const std::string& named) { return model::IEquals(named, port); });
  });
  parContext.LogQuietly("Found com ports: " + std::to_string(ports.size()) + ": " + CommaText(ports));
  model::TFpDeviceInfoList devices;
  ProbeDevices(parContext, ProbeFamilies(), ports, devices, ListBaudRates(), parCreatePort, parDeadlineMs);
  return devices;
}

void TFpManagerBasic::ProbeDevices(const support::TContext& parContext, const std::vector<TFpDeviceType>& parFamilies,
                                   const std::vector<std::string>& parComList, model::TFpDeviceInfoList& parList,
                                   const std::vector<int>& parBaudList, const TPortFactory& parCreatePort,
                                   std::optional<std::int64_t> parDeadlineMs) {
  const TPortFactory& createPort = parCreatePort ? parCreatePort : TPortFactory(driver::TFpBasic::CreatePort);
  // A port named twice in a row (case aside, as Windows reads its names) is probed twice, one probe
  // after the other: at the same time the second would find the port taken by the first.
  std::vector<std::size_t> runStarts;
  for (std::size_t i = 0; i < parComList.size(); ++i) {
    if (i == 0 || model::AsciiLower(parComList[i]) != model::AsciiLower(parComList[i - 1])) runStarts.push_back(i);
  }
  runStarts.push_back(parComList.size());

  std::vector<std::unique_ptr<model::TFpDeviceInfo>> found(parComList.size());
  // Each run of ports holds its log lines; they are written in port order, so the log reads as if
  // the ports had been probed one after another.
  std::vector<THeldLines> held(runStarts.size() - 1);
  RunInOrder(
      runStarts.size() - 1, kMaxProbeWorkers,
      [&](std::size_t run) {
        const support::TContext context = parContext.WithLog(&held[run]);
        for (std::size_t i = runStarts[run]; i < runStarts[run + 1]; ++i)
          found[i] = ProbePort(context, parFamilies, parComList[i], parBaudList, createPort, {parDeadlineMs});
      },
      [&](std::size_t run) {
        for (const std::string& line : held[run].Lines) parContext.LogQuietly(line);
        for (std::size_t i = runStarts[run]; i < runStarts[run + 1]; ++i)
          if (found[i]) parList.push_back(std::move(found[i]));
      });
}

}  // namespace discovery
