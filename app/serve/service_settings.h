#pragma once
// The service's own settings as the /service routes show and change them. Each change is written
// to the settings file at once, under the service's keys, so that it holds after a restart:
//   ServeServerId            the server id, made once
//   ServeAutoDetect          1 (default) or 0: whether a detection probes the serial ports
//   ServeExcludePorts        ports a detection leaves alone, "COM1, COM2"
//   ServeDetectionTimeout    seconds (default 30)
//   ServeAllowedOrigins, ServePrivateNetwork   web access ("none": no origin; empty: any)
//   ServePrinters with FpType.ID and Ipv4Address.ID, Ipv4Port.ID and LanPassword.ID (TCP) or
//     ComPort.ID and ComBaudRate.ID (serial)   the configured printers
//   ServeAllowedClients, ServeApiKey   who may call the service (client_access.h)
//   ServePrintersProps       the printers' properties, as JSON
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/serve/client_access.h"
#include "app/serve/cors_policy.h"
#include "app/serve/printer_registry.h"
#include "support/settings.h"

namespace serve {

// The web access the settings allow.
TCorsPolicy CorsPolicyOf(const support::TPrgSettings& parSettings);

// A printer's address from what the page or a client sends: parUri "[ruvex.]<family>.tcp://HOST:PORT"
// (parLanPassword: a Tremol's LAN password, else empty) or "[ruvex.]<family>.com://PORT" with
// parBaudRate ("115200"). Empty text when it names one, otherwise why not.
std::string ReadPrinterAddress(const std::string& parUri, const std::string& parLanPassword,
                               const std::string& parBaudRate, TDeviceAddress& parAddress);

class TServiceSettings {
public:
  // parSettings must outlive this object; parListenPort is shown as the beacon port.
  TServiceSettings(support::TPrgSettings& parSettings, int parListenPort);

  // {version, serverId, autoDetect, udpBeaconPort, excludePortList, detectionTimeout, webAccess}
  nlohmann::ordered_json Vars() const;
  nlohmann::ordered_json ToggleAutoDetect();
  // Upper-cased, split on "," ";" ":" blanks and "|", joined with ", ".
  nlohmann::ordered_json SetExcludedPorts(const std::string& parList);
  // Whole seconds above 0; anything else is ignored.
  nlohmann::ordered_json SetDetectionTimeout(const std::string& parSeconds);
  nlohmann::ordered_json SetWebAccess(const std::vector<std::string>& parOrigins, bool parPrivateNetwork);
  // Told each new web access, after it is stored (the HTTP server applies it to the next request).
  void OnWebAccess(std::function<void(const TCorsPolicy&)> parApply);

  // Auto-detection, the excluded ports and the detection timeout, as a detection starting now uses them.
  TDetectionPolicy DetectionPolicy() const;
  std::vector<std::string> ExcludedPorts() const;

  // {"<id>": {"uri": "..."}}
  nlohmann::ordered_json Printers() const;
  // A printer as ReadPrinterAddress reads it; empty text when it was added, otherwise why not
  // (empty id or uri, an id already configured, a uri that names no printer).
  std::string Configure(const std::string& parId, const std::string& parUri, const std::string& parLanPassword = "",
                        const std::string& parBaudRate = "");
  // Empty text when removed; otherwise why not.
  std::string Delete(const std::string& parId);
  std::vector<TConfiguredPrinter> Configured() const;

  // Who may call the service. SetClientAccess stores what is given: the list (checked whole first)
  // and the key (empty: no key); empty text when stored, otherwise why not.
  TClientAccess ClientAccess() const;
  std::string SetClientAccess(const std::optional<std::string>& parClients, const std::optional<std::string>& parApiKey);
  // Told each new access, after it is stored (the HTTP server applies it to the next request).
  void OnClientAccess(std::function<void(const TClientAccess&)> parApply);

  nlohmann::ordered_json PrintersProps() const;
  // Must be an object of objects of string maps, a payment type's code one or two letters or digits;
  // empty text when stored, otherwise why not (and nothing stored).
  std::string SetPrintersProps(const nlohmann::ordered_json& parProps);
  // The properties of the device with that serial (compared without regard to case) that the
  // service applies: payment codes and text lengths.
  TPrinterProps PropsOf(const std::string& parSerial) const;

private:
  std::string Get(const std::string& parKey) const { return mSettings.Get(parKey); }
  void Set(const std::string& parKey, const std::string& parValue);
  nlohmann::ordered_json VarsLocked() const;
  std::vector<std::string> ExcludedPortsLocked() const;
  std::vector<std::string> PrinterIds() const;

  mutable std::mutex mGuard;
  support::TPrgSettings& mSettings;
  int mListenPort;
  std::function<void(const TCorsPolicy&)> mApplyWebAccess;
  std::function<void(const TClientAccess&)> mApplyClientAccess;
};

}  // namespace serve
