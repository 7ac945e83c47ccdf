/*
 * Turns settings into device addresses and keeps the map of served printers by id. Detect asks
 * each configured device, probes the serial ports not named or excluded, names what was found and
 * swaps the new map in whole; SetConfigured with an id redoes a single entry, and DropProbed
 * removes probed ones. mConfiguredGuard keeps detections and configuration changes one at a time,
 * while mGuard covers only the map and is held briefly. Printers taken out are let go of after
 * mGuard is released.
 */
#include "app/serve/printer_registry.h"

#include <algorithm>

#include "model/fp_util.h"
#include "model/text.h"

namespace serve {

namespace {

// A port number and nothing else.
bool ReadPort(const std::string& parText, int& parPort) {
  // The length bound keeps the value at most 99999, so the int cannot overflow before the range
  // check: "08080" gives 8080, while "0" and "65536" are refused.
  if (parText.empty() || parText.size() > 5) return false;
  parPort = 0;
  for (const char c : parText) {
    if (c < '0' || c > '9') return false;
    parPort = parPort * 10 + (c - '0');
  }
  return parPort > 0 && parPort <= 65535;
}

bool KnownFamily(const std::string& parFamily, const std::string& parName, TDeviceAddress& parAddress,
                 std::vector<std::string>& parProblems) {
  // Whatever StrToEnum makes of the text, only a family IsKnownFamily accepts gets through.
  parAddress.Family = model::TFpUtil::StrToEnum<model::TFpDeviceType>(parFamily);
  if (IsKnownFamily(parAddress.Family)) return true;
  parProblems.push_back(parName + ": unknown device family \"" + parFamily + "\"");
  return false;
}

bool TcpAddress(const std::string& parFamily, const std::string& parHost, const std::string& parPort,
                const std::string& parName, TDeviceAddress& parAddress, std::vector<std::string>& parProblems) {
  // Tcp and Host are filled before the checks; on false the caller drops the whole printer, so a
  // half-filled address is never listed.
  parAddress.Tcp = true;
  parAddress.Host = parHost;
  if (!KnownFamily(parFamily, parName, parAddress, parProblems)) return false;
  if (parHost.empty() || !ReadPort(parPort, parAddress.TcpPort)) {
    parProblems.push_back(parName + ": no TCP address (\"" + parHost + "\", port \"" + parPort + "\")");
    return false;
  }
  return true;
}

// The speed is read here, once: the address carries bits per second from here to the port.
bool SerialAddress(const std::string& parFamily, const std::string& parPort, const std::string& parSpeed,
                   const std::string& parName, TDeviceAddress& parAddress, std::vector<std::string>& parProblems) {
  parAddress.Tcp = false;
  parAddress.ComPort = parPort;
  if (!KnownFamily(parFamily, parName, parAddress, parProblems)) return false;
  parAddress.BaudRate = model::BaudRateFromText(parSpeed);
  // A speed of 0 is read as no usable speed in the text.
  if (parAddress.BaudRate == 0) {
    parProblems.push_back(parName + ": no serial speed (\"" + parSpeed + "\")");
    return false;
  }
  return true;
}

}  // namespace

std::vector<TConfiguredPrinter> ConfiguredPrinters(const std::function<std::string(const std::string&)>& parSetting,
                                                   std::vector<std::string>& parProblems) {
  std::vector<TConfiguredPrinter> printers;
  // Ids are trimmed and blank entries skipped, so "a,,b" gives a and b; a repeated id is not
  // removed here, and Detect logs the second one.
  for (const std::string& listed : model::SplitAll(parSetting("ServePrinters"), ",")) {
    const std::string id = model::Trim(listed);
    if (id.empty()) continue;
    TConfiguredPrinter printer{id, {}};
    // A non-empty ComPort.ID makes the printer serial, otherwise its TCP keys are read; the LAN
    // password is read either way.
    const std::string comPort = model::Trim(parSetting("ComPort." + id));
    // The setting's key is kept along with its value.
    printer.Address.LanPasswordSetting = "LanPassword." + id;
    printer.Address.LanPassword = parSetting(printer.Address.LanPasswordSetting);
    const bool named =
        comPort.empty() ? TcpAddress(parSetting("FpType." + id), parSetting("Ipv4Address." + id),
                                     parSetting("Ipv4Port." + id), "Printer " + id, printer.Address, parProblems)
                        : SerialAddress(parSetting("FpType." + id), comPort, parSetting("ComBaudRate." + id),
                                        "Printer " + id, printer.Address, parProblems);
    if (named) printers.push_back(std::move(printer));
  }
  // Only with DeviceAuto exactly "0" and ComType equal to ctTcp regardless of case. The printer's
  // Id stays empty, so Detect names it by serial number and marks it Probed; being TCP,
  // TakeProbedOn never takes it.
  if (parSetting("DeviceAuto") == "0" && model::IEquals(parSetting("ComType"), "ctTcp")) {
    TConfiguredPrinter printer;
    printer.Address.LanPasswordSetting = "LanPassword";
    printer.Address.LanPassword = parSetting("LanPassword");
    if (TcpAddress(parSetting("FpType"), parSetting("Ipv4Address"), parSetting("Ipv4Port"), "The settings' device",
                   printer.Address, parProblems))
      printers.push_back(std::move(printer));
  }
  return printers;
}

TPrinterRegistry::TPrinterRegistry(IDeviceJobs& parJobs, std::vector<TConfiguredPrinter> parConfigured, TLog parLog)
    : mJobs(parJobs), mConfigured(std::move(parConfigured)), mLog(std::move(parLog)) {}

namespace {

using TPrinterMap = std::map<std::string, std::shared_ptr<TPrinter>>;

// Takes out of parPrinters those a probe found on one of these serial ports (compared without
// regard to case), and logs each.
std::vector<std::shared_ptr<TPrinter>> TakeProbedOn(TPrinterMap& parPrinters, const std::vector<std::string>& parPorts,
                                                    const TPrinterRegistry::TLog& parLog) {
  std::vector<std::shared_ptr<TPrinter>> taken;
  // erase returns the next element, so the walk stays valid while it removes.
  for (auto it = parPrinters.begin(); it != parPrinters.end();) {
    const TDeviceAddress& address = it->second->Device.Address;
    // Only probed serial printers match; TCP printers and those the settings name always stay.
    const bool excluded = it->second->Probed && !address.Tcp &&
                          std::any_of(parPorts.begin(), parPorts.end(),
                                      [&](const std::string& port) { return model::IEquals(port, address.ComPort); });
    if (!excluded) {
      ++it;
      continue;
    }
    parLog("Printer " + it->first + " at " + address.ComPort + " is left out: its port is excluded");
    // It is moved out before erase, so the caller decides where the printer is let go of.
    taken.push_back(std::move(it->second));
    it = parPrinters.erase(it);
  }
  return taken;
}

}  // namespace

bool TPrinterRegistry::Detect() {
  bool idle = false;
  // Only the caller that turns false into true runs; a second one gets false at once and does not
  // wait.
  if (!mDetecting.compare_exchange_strong(idle, true)) return false;
  // However the detection ends, the printer routes answer again afterwards.
  struct TDetectionEnds {
    std::atomic<bool>& Detecting;
    std::atomic<bool>& Detected;
    // It runs on every way out, an exception included, so Ready becomes true once this detection
    // is over.
    ~TDetectionEnds() {
      Detected = true;
      Detecting = false;
    }
  } ends{mDetecting, mDetected};
  // Held through the whole detection, so SetConfigured and SetPolicy wait for it to end.
  std::lock_guard<std::mutex> configuredLock(mConfiguredGuard);
  // With no policy set, every port is probed with no exclusions and no time bound.
  const TDetectionPolicy policy = mPolicy ? mPolicy() : TDetectionPolicy{};
  std::vector<std::pair<std::string, TKnownDevice>> found;
  // A serial port the settings name belongs to its printer: the probe leaves it alone, whether the
  // device answered or not.
  std::vector<std::string> named;
  for (TConfiguredPrinter& configured : mConfigured) {
    const TDeviceAddress& address = configured.Address;
    // Each configured serial port is kept off the probe, whether or not its device answers.
    if (!address.Tcp) named.push_back(address.ComPort);
    TKnownDevice device;
    const bool answered = IdentifyQuietly(configured.Address, device);
    const std::string printer = "Printer " + (configured.Id.empty() ? std::string("of the settings") : configured.Id);
    if (answered) {
      found.emplace_back(configured.Id, std::move(device));
    } else if (!device.Refused.empty() && !configured.Id.empty()) {
      // It is there but will not serve us until its settings are fixed: its jobs say why.
      mLog(printer + ": " + device.Refused);
      // It is listed on its configured address, so its queue reaches the same device.
      device.Address = configured.Address;
      found.emplace_back(configured.Id, std::move(device));
    } else {
      const std::string where =
          address.Tcp ? address.Host + ":" + std::to_string(address.TcpPort) : address.ComPort;
      mLog(printer + " at " + where + (device.Refused.empty() ? " does not answer" : ": " + device.Refused) +
           ": left out");
    }
  }
  // The probe skips the named ports and the policy's excluded ones together.
  named.insert(named.end(), policy.ExcludedPorts.begin(), policy.ExcludedPorts.end());
  try {
    if (policy.AutoDetect)
      for (TKnownDevice& device : mJobs.ListSerialDevices(named, policy.TimeoutSeconds))
        found.emplace_back("", std::move(device));
  } catch (const std::exception& e) {
    mLog(std::string("The serial ports could not be probed: ") + e.what());
  }

  TPrinterMap printers;
  for (auto& [configuredId, device] : found) {
    // A device known by its serial number; the same number seen again gets _1, _2, ...
    std::string id = configuredId.empty() ? model::AsciiLower(device.FpNo) : configuredId;
    if (configuredId.empty())
      for (int n = 1; printers.count(id); ++n) id = model::AsciiLower(device.FpNo) + "_" + std::to_string(n);
    // Probed ids were just made unique, so only an id repeated in the settings reaches this.
    if (printers.count(id)) {
      mLog("Printer " + id + " is named twice in the settings: the second is left out");
      continue;
    }
    auto printer = std::make_shared<TPrinter>();
    printer->Id = id;
    printer->Device = device;
    // Each printer, even one served before, gets a new queue and thread; the earlier queues go
    // with the old map.
    printer->Queue = std::make_unique<TPrinterQueue>(mJobs, device.Address);
    printer->Probed = configuredId.empty();
    printers.emplace(id, std::move(printer));
  }
  TPrinterMap old;
  std::vector<std::shared_ptr<TPrinter>> leftOut;  // let go of outside the lock
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(mGuard);
    // Ports excluded while the probe ran: what it found there is not served either. The settings
    // are read under the lock DropProbed takes, so an exclusion is seen here or drops the printer
    // after this list is in place.
    leftOut = TakeProbedOn(printers, mPolicy ? mPolicy().ExcludedPorts : policy.ExcludedPorts, mLog);
    old.swap(mPrinters);
    // The swap happens under mGuard, so Find and All see either the old map or the new one, never
    // a mix.
    mPrinters = std::move(printers);
    count = mPrinters.size();
  }
  mLog("Printers: " + std::to_string(count));
  old.clear();  // the old queues stop when their last user lets go
  return true;
}

void TPrinterRegistry::SetConfigured(std::vector<TConfiguredPrinter> parConfigured) {
  // This only replaces the list; the served map changes at the next detection.
  std::lock_guard<std::mutex> lock(mConfiguredGuard);
  mConfigured = std::move(parConfigured);
}

std::string TPrinterRegistry::SetConfigured(std::vector<TConfiguredPrinter> parConfigured,
                                           const std::string& parChanged) {
  std::lock_guard<std::mutex> configuredLock(mConfiguredGuard);
  mConfigured = std::move(parConfigured);
  // Let go of outside the list's lock: their queues finish what they hold.
  std::shared_ptr<TPrinter> replaced;
  std::vector<std::shared_ptr<TPrinter>> dropped;
  const auto configured = std::find_if(mConfigured.begin(), mConfigured.end(),
                                       [&](const TConfiguredPrinter& parPrinter) { return parPrinter.Id == parChanged; });
  // The id is no longer configured: a served printer of the settings is taken off, but a probed
  // one of the same id stays. Either way the result is empty text.
  if (configured == mConfigured.end()) {
    std::lock_guard<std::mutex> lock(mGuard);
    const auto at = mPrinters.find(parChanged);
    if (at != mPrinters.end() && !at->second->Probed) {
      // It is moved out so it is let go of when the function returns, after the lock is released.
      replaced = std::move(at->second);
      mPrinters.erase(at);
      mLog("Printer " + parChanged + " is no longer served");
    }
    return "";
  }
  TDeviceAddress address = configured->Address;
  if (!address.Tcp) {
    // The port is its printer's now, as a detection would leave it out of the probe.
    std::lock_guard<std::mutex> lock(mGuard);
    // The probed printers on this port are taken off even when the device below does not answer.
    dropped = TakeProbedOn(mPrinters, {address.ComPort}, mLog);
  }
  TKnownDevice device;
  // A copy of the address is asked, so the configured entry stays unchanged.
  const bool answered = IdentifyQuietly(address, device);
  const std::string where =
      address.Tcp ? address.Host + ":" + std::to_string(address.TcpPort) : address.ComPort;
  // If it neither answers nor refuses, nothing is listed, and a printer already served under this
  // id stays as it was.
  if (!answered && device.Refused.empty()) {
    mLog("Printer " + parChanged + " at " + where + " does not answer: not served yet");
    return "The printer at " + where + " does not answer; it is served once a detection finds it";
  }
  if (!answered) {
    // It is there but will not serve us until its settings are fixed: its jobs say why, as after a
    // detection.
    mLog("Printer " + parChanged + ": " + device.Refused);
    device.Address = address;
  }
  auto printer = std::make_shared<TPrinter>();
  printer->Id = parChanged;
  printer->Device = device;
  printer->Queue = std::make_unique<TPrinterQueue>(mJobs, device.Address);
  {
    std::lock_guard<std::mutex> lock(mGuard);
    // operator[] inserts the id or reuses its slot; the printer it held goes into replaced and is
    // let go of after the lock.
    auto& slot = mPrinters[parChanged];
    replaced = std::move(slot);
    slot = std::move(printer);
  }
  mLog("Printer " + parChanged + " at " + where + " is served");
  // A refused device is still served, and its refusal text is returned.
  return answered ? "" : device.Refused;
}

void TPrinterRegistry::SetPolicy(std::function<TDetectionPolicy()> parPolicy) {
  // Taking mConfiguredGuard makes a new policy wait for a running detection, which reads it at its
  // start and again before the swap.
  std::lock_guard<std::mutex> lock(mConfiguredGuard);
  mPolicy = std::move(parPolicy);
}

void TPrinterRegistry::DropProbed(const std::vector<std::string>& parPorts) {
  // Declared before the lock, so it is destroyed after the lock is released.
  std::vector<std::shared_ptr<TPrinter>> dropped;  // let go of outside the lock
  std::lock_guard<std::mutex> lock(mGuard);
  dropped = TakeProbedOn(mPrinters, parPorts, mLog);
}

// Any exception is logged and counts as no answer.
bool TPrinterRegistry::IdentifyQuietly(TDeviceAddress& parAddress, TKnownDevice& parFound) {
  try {
    return mJobs.Identify(parAddress, parFound);
  } catch (const std::exception& e) {
    mLog(e.what());
  } catch (...) {
    mLog("Unknown error");
  }
  return false;
}

std::shared_ptr<TPrinter> TPrinterRegistry::Find(const std::string& parId) const {
  std::lock_guard<std::mutex> lock(mGuard);
  const auto at = mPrinters.find(parId);
  // The shared pointer keeps the printer alive for the caller even after a detection or a removal
  // takes it off the map.
  return at == mPrinters.end() ? nullptr : at->second;
}

std::vector<std::shared_ptr<TPrinter>> TPrinterRegistry::All() const {
  std::lock_guard<std::mutex> lock(mGuard);
  std::vector<std::shared_ptr<TPrinter>> all;
  // The copy is made under the lock; the caller then walks it without the lock.
  for (const auto& [id, printer] : mPrinters) all.push_back(printer);
  return all;
}

nlohmann::ordered_json DeviceInfo(const TPrinter& parPrinter, const TPrinterProps& parProps) {
  const TDeviceAddress& address = parPrinter.Device.Address;
  const TFamilyCaps caps = DeviceCaps(address.Family, parPrinter.Device.Model, parProps);
  const std::string where =
      address.Tcp ? "tcp://" + address.Host + ":" + std::to_string(address.TcpPort) : "com://" + address.ComPort;
  nlohmann::ordered_json payments = nlohmann::ordered_json::array();
  for (const std::string& type : SupportedPaymentTypes(caps, parProps)) payments.push_back(type);
  // With no model reported, the family's name stands in.
  const std::string model =
      parPrinter.Device.Model.empty() ? model::TFpUtil::EnumToStr(address.Family) : parPrinter.Device.Model;
  return {{"uri", std::string("ruvex.") + caps.Code + "." + where},
          {"serialNumber", parPrinter.Device.FpNo},
          {"fiscalMemorySerialNumber", parPrinter.Device.FpMem},
          {"manufacturer", caps.Manufacturer},
          {"model", model},
          {"firmwareVersion", ""},
          {"itemTextMaxLength", caps.ItemTextMaxLength},
          {"commentTextMaxLength", caps.CommentTextMaxLength},
          {"operatorPasswordMaxLength", caps.OperatorPasswordMaxLength},
          {"taxIdentificationNumber", ""},
          {"supportedPaymentTypes", payments},
          {"supportsSubTotalAmountModifiers", caps.PriceModifiers},
          {"subTotalAmountModifiersRequireTaxGroup", false},
          {"supportsInvoice", caps.Invoices},
          {"supportsCreditNote", caps.Invoices},
          {"invoiceNumberAssignment", "device-assigned"},
          {"creditNoteNumberAssignment", "device-assigned"},
          {"supportPaymentTerminal", false},
          {"usePaymentTerminal", false}};
}

}  // namespace serve
