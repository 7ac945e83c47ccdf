#pragma once
// The service's own settings as the /service routes show and change them. Each change is written
// to the settings file at once, under the service's keys, so that it holds after a restart:
//   ServeServerId            the server id, made once
//   ServeAutoDetect          1 (default) or 0: whether a detection probes the serial ports
//   ServeExcludePorts        ports a detection leaves alone, "COM1, COM2"
//   ServeDetectionTimeout    seconds (default 30)
//   ServeAllowedOrigins, ServePrivateNetwork   web access, read when the service starts ("none": no
//                            origin; empty: any)
//   ServePrinters with FpType.ID, Ipv4Address.ID and Ipv4Port.ID   the configured printers
//   ServePrintersProps       the printers' properties, as JSON
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/serve/printer_registry.h"
#include "support/settings.h"

namespace serve {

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

  bool AutoDetect() const;
  std::vector<std::string> ExcludedPorts() const;

  // {"<id>": {"uri": "..."}}
  nlohmann::ordered_json Printers() const;
  // A TCP printer as "[ruvex.]<family>.tcp://<host>:<port>"; empty text when it was added,
  // otherwise why not (empty id or uri, an id already configured, a uri that names no TCP printer).
  std::string Configure(const std::string& parId, const std::string& parUri);
  // Empty text when removed; otherwise why not.
  std::string Delete(const std::string& parId);
  std::vector<TConfiguredPrinter> Configured() const;

  nlohmann::ordered_json PrintersProps() const;
  // Must be an object of objects of string maps; false (and nothing stored) otherwise.
  bool SetPrintersProps(const nlohmann::ordered_json& parProps);

private:
  std::string Get(const std::string& parKey) const { return mSettings.Get(parKey); }
  void Set(const std::string& parKey, const std::string& parValue);
  nlohmann::ordered_json VarsLocked() const;
  std::vector<std::string> PrinterIds() const;

  mutable std::mutex mGuard;
  support::TPrgSettings& mSettings;
  int mListenPort;
};

}  // namespace serve
