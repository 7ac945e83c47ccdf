/*
 * Keeps the service's administrable state in the program's settings file: the detection policy,
 * excluded ports, allowed web origins, client access, the printers configured by id and per-serial
 * printer properties stored as one JSON text. TServiceSettings locks mGuard in its public methods;
 * Set, PrinterIds and the *Locked helpers take no lock and are called with it held. Changes to web
 * and client access are passed under the lock to the callbacks given to OnWebAccess and
 * OnClientAccess. The free functions read a printer's URI into a device address and the CORS
 * policy from the settings.
 */
#include "app/serve/service_settings.h"

#include "app/serve/family_caps.h"
#include "app/serve/task_table.h"
#include "discovery/fp_manager.h"
#include "model/baud_rate.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace serve {

using json = nlohmann::ordered_json;

namespace {

// Reported to clients as "version" in the variables.
constexpr const char* kVersion = "1.0.0.0";
// Used when the setting is absent, zero or negative.
constexpr int kDefaultDetectionTimeoutS = 30;
// The stored value of an empty origin list: an empty key means the default, any origin.
constexpr const char* kNoOrigin = "none";

// Each item is trimmed and blank ones are dropped: {" COM3", "", " "} gives {"COM3"}.
std::vector<std::string> NonEmpty(const std::vector<std::string>& parItems) {
  std::vector<std::string> items;
  for (const std::string& item : parItems)
    if (!model::Trim(item).empty()) items.push_back(model::Trim(item));
  return items;
}

// The separator goes only between items: {"a","b"} with ", " gives "a, b"; no items give "".
std::string Joined(const std::vector<std::string>& parItems, const char* parSeparator) {
  std::string text;
  for (const std::string& item : parItems) text += (text.empty() ? "" : parSeparator) + item;
  return text;
}

// "[ruvex.]<family code>.<transport>://<where>": the family, the transport and what follows "://";
// false when it is none.
bool ReadUri(const std::string& parUri, model::TFpDeviceType& parFamily, std::string& parTransport,
             std::string& parWhere) {
  const std::size_t scheme = parUri.find("://");
  if (scheme == std::string::npos) return false;
  const std::vector<std::string> names = model::SplitAll(model::AsciiLower(parUri.substr(0, scheme)), ".");
  if (names.size() < 2) return false;
  parTransport = names.back();
  parWhere = parUri.substr(scheme + 3);
  // The family code is the second-to-last name, matched against the probe families' codes; any
  // names before it are ignored.
  const std::string& code = names[names.size() - 2];
  for (const model::TFpDeviceType family : discovery::TFpManagerBasic::ProbeFamilies())
    if (code == CapsOf(family).Code) {
      parFamily = family;
      return true;
    }
  return false;
}

bool HasBlank(const std::string& parText) {
  // Spaces and every control character count as blanks; bytes above 0x7F do not.
  for (const char c : parText)
    if (static_cast<unsigned char>(c) <= ' ') return true;
  return false;
}

// One or two letters or digits: a code the device takes as its payment's, nothing that could end
// the field it is sent in.
bool IsPaymentCode(const std::string& parCode) {
  // "1" and "A9" pass; "10A" is too long and "-" is no letter or digit.
  if (parCode.empty() || parCode.size() > 2) return false;
  for (const char c : parCode)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// The members of one group of a device's properties ({} when it has none).
const json& Group(const json& parPrinter, const char* parName) {
  // Static, so the reference returned for an absent group stays valid.
  static const json kNone = json::object();
  const auto at = parPrinter.find(parName);
  return at != parPrinter.end() && at->is_object() ? *at : kNone;
}

}  // namespace

TCorsPolicy CorsPolicyOf(const support::TPrgSettings& parSettings) {
  TCorsPolicy cors;
  const std::string allowed = parSettings.Get("ServeAllowedOrigins");
  // "none" means no origin at all; an empty setting keeps the policy's default; anything else is
  // split at commas and trimmed.
  if (allowed == kNoOrigin)
    cors.AllowedOrigins.clear();
  else if (!allowed.empty())
    cors.AllowedOrigins = NonEmpty(model::SplitAll(allowed, ","));
  // Only the exact text "1" turns it on.
  cors.PrivateNetwork = parSettings.Get("ServePrivateNetwork") == "1";
  return cors;
}

std::string ReadPrinterAddress(const std::string& parUri, const std::string& parLanPassword,
                               const std::string& parBaudRate, TDeviceAddress& parAddress) {
  model::TFpDeviceType family{};
  std::string transport, where;
  const std::string uri = model::Trim(parUri);
  if (!ReadUri(uri, family, transport, where) || (transport != "tcp" && transport != "com"))
    return "The uri must name a printer as <family>.tcp://<host>:<port> or <family>.com://<port>, the family one of "
           "daisy, datecs-a, datecs-b, datecs-c, eltrade, tremol";
  TDeviceAddress address;
  address.Family = family;
  if (transport == "com") {
    // The port is taken as written after "://", for example "COM3".
    if (where.empty() || HasBlank(where)) return "The uri names no serial port";
    address.ComPort = where;
    address.BaudRate = model::BaudRateFromText(model::Trim(parBaudRate));
    // BaudRateFromText gives 0 for a speed it does not recognize.
    if (address.BaudRate == 0) return "A serial printer needs its speed (baudRate), as 115200";
  } else {
    const std::size_t colon = where.rfind(':');
    const std::string host = colon == std::string::npos ? where : where.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : where.substr(colon + 1);
    const auto number = model::ParseInteger(port);
    if (host.empty() || HasBlank(host)) return "The uri names no host";
    // The digit check also refuses text such as "+80" or " 80", whatever ParseInteger makes of it.
    if (!number || port.find_first_not_of("0123456789") != std::string::npos || *number < 1 || *number > 65535)
      return "The port must be a whole number from 1 to 65535";
    address.Tcp = true;
    address.Host = host;
    address.TcpPort = static_cast<int>(*number);
    // Sent as a line of its own: a line break in it would be a second line to the device.
    if (parLanPassword.find_first_of("\r\n") != std::string::npos) return "The LAN password must be one line";
    // The password is kept untrimmed. A serial printer ignores it.
    address.LanPassword = parLanPassword;
  }
  // parAddress is written only when the whole address has been read.
  parAddress = std::move(address);
  return "";
}

TServiceSettings::TServiceSettings(support::TPrgSettings& parSettings, int parListenPort)
    : mSettings(parSettings), mListenPort(parListenPort) {
  std::lock_guard lock(mGuard);
  // A client tells this server from another by it. Made here and written with the first change the
  // routes make: starting the service alone leaves the settings file as it is.
  if (Get("ServeServerId").empty()) mSettings.SetValue("ServeServerId", NewTaskId(), true);
}

// Saves the whole file for each value. Callers that write several keys use SetValue for all but
// the last and Set for that one, which saves once.
void TServiceSettings::Set(const std::string& parKey, const std::string& parValue) {
  mSettings.SetValue(parKey, parValue, true);
  mSettings.SaveSettings();
}

TDetectionPolicy TServiceSettings::DetectionPolicy() const {
  std::lock_guard lock(mGuard);
  const int timeout = support::SettingAsInt(mSettings, "ServeDetectionTimeout", kDefaultDetectionTimeoutS);
  // Automatic detection stays on unless the setting is exactly "0", so an absent setting means on.
  return {Get("ServeAutoDetect") != "0", ExcludedPortsLocked(), timeout > 0 ? timeout : kDefaultDetectionTimeoutS};
}

std::vector<std::string> TServiceSettings::ExcludedPorts() const {
  std::lock_guard lock(mGuard);
  return ExcludedPortsLocked();
}

// For callers that already hold mGuard; ExcludedPorts is the locking form.
std::vector<std::string> TServiceSettings::ExcludedPortsLocked() const {
  return NonEmpty(model::SplitAll(Get("ServeExcludePorts"), ","));
}

json TServiceSettings::VarsLocked() const {
  const int timeout = support::SettingAsInt(mSettings, "ServeDetectionTimeout", kDefaultDetectionTimeoutS);
  const TCorsPolicy cors = CorsPolicyOf(mSettings);
  return {{"version", kVersion},
          {"serverId", Get("ServeServerId")},
          {"autoDetect", Get("ServeAutoDetect") != "0"},
          {"udpBeaconPort", mListenPort},
          {"excludePortList", Get("ServeExcludePorts")},
          {"detectionTimeout", timeout > 0 ? timeout : kDefaultDetectionTimeoutS},
          {"webAccess", {{"allowedOrigins", cors.AllowedOrigins}, {"enablePrivateNetwork", cors.PrivateNetwork}}}};
}

json TServiceSettings::Vars() const {
  std::lock_guard lock(mGuard);
  return VarsLocked();
}

json TServiceSettings::ToggleAutoDetect() {
  std::lock_guard lock(mGuard);
  // Anything other than "0", an absent setting included, becomes "0", so the first toggle of an
  // unset setting turns detection off.
  Set("ServeAutoDetect", Get("ServeAutoDetect") == "0" ? "1" : "0");
  return VarsLocked();
}

json TServiceSettings::SetExcludedPorts(const std::string& parList) {
  std::vector<std::string> ports;
  std::string port;
  // The comma appended ends the last port. Commas, semicolons, colons, bars, spaces and tabs
  // separate ports, and ASCII letters are uppercased: "com3; com4 ,COM5" is stored as "COM3, COM4,
  // COM5". Empty text clears the list.
  for (const char c : parList + ",") {
    if (c == ',' || c == ';' || c == ':' || c == '|' || c == ' ' || c == '\t') {
      if (!port.empty()) ports.push_back(port);
      port.clear();
    } else {
      port += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  // The list is built before locking, since it uses only local values.
  std::lock_guard lock(mGuard);
  Set("ServeExcludePorts", Joined(ports, ", "));
  return VarsLocked();
}

json TServiceSettings::SetDetectionTimeout(const std::string& parSeconds) {
  std::lock_guard lock(mGuard);
  const auto seconds = model::ParseInteger(model::Trim(parSeconds));
  // Text that is no number, or is outside 1 to 86400, is ignored without an error.
  if (seconds && *seconds > 0 && *seconds <= 86400) Set("ServeDetectionTimeout", std::to_string(*seconds));
  return VarsLocked();
}

json TServiceSettings::SetWebAccess(const std::vector<std::string>& parOrigins, bool parPrivateNetwork) {
  std::lock_guard lock(mGuard);
  // An empty list is kept as "no origin" rather than falling back to any origin.
  const std::vector<std::string> origins = NonEmpty(parOrigins);
  // Origins are trimmed and joined with a bare comma.
  Set("ServeAllowedOrigins", origins.empty() ? std::string(kNoOrigin) : Joined(origins, ","));
  Set("ServePrivateNetwork", parPrivateNetwork ? "1" : "0");
  // Under the lock, so that two changes reach the server in the order they were stored.
  if (mApplyWebAccess) mApplyWebAccess(CorsPolicyOf(mSettings));
  return VarsLocked();
}

void TServiceSettings::OnWebAccess(std::function<void(const TCorsPolicy&)> parApply) {
  std::lock_guard lock(mGuard);
  // Replaced under the lock, so a change being applied never sees the callback swapped halfway.
  mApplyWebAccess = std::move(parApply);
}

std::vector<std::string> TServiceSettings::PrinterIds() const {
  // Takes no lock: callers hold mGuard.
  return NonEmpty(model::SplitAll(Get("ServePrinters"), ","));
}

json TServiceSettings::Printers() const {
  std::lock_guard lock(mGuard);
  json printers = json::object();
  for (const std::string& id : PrinterIds()) {
    const auto family = model::TFpUtil::StrToEnum<model::TFpDeviceType>(Get("FpType." + id));
    const std::string comPort = model::Trim(Get("ComPort." + id));
    const std::string where =
        comPort.empty() ? ".tcp://" + Get("Ipv4Address." + id) + ":" + Get("Ipv4Port." + id) : ".com://" + comPort;
    printers[id] = {{"uri", std::string("ruvex.") + CapsOf(family).Code + where}};
  }
  return printers;
}

namespace {
// Every key a configured printer may have.
constexpr const char* kPrinterKeys[] = {"FpType.",   "Ipv4Address.", "Ipv4Port.",
                                        "LanPassword.", "ComPort.",  "ComBaudRate."};
}  // namespace

std::string TServiceSettings::Configure(const std::string& parId, const std::string& parUri,
                                        const std::string& parLanPassword, const std::string& parBaudRate) {
  const std::string id = model::Trim(parId);
  if (id.empty() || model::Trim(parUri).empty()) return "Both id and uri are required";
  // A comma in an id would split it in the ServePrinters list, which is joined with commas.
  if (id.find_first_of(",=;") != std::string::npos || HasBlank(id))
    return "The id must not contain blanks, ',', '=' or ';'";
  TDeviceAddress address;
  // The address is checked before locking; nothing is written when it is refused.
  if (const std::string why = ReadPrinterAddress(parUri, parLanPassword, parBaudRate, address); !why.empty())
    return why;
  std::lock_guard lock(mGuard);
  std::vector<std::string> ids = PrinterIds();
  // Ids are compared exactly, so ids differing only in case are two printers.
  for (const std::string& known : ids)
    if (known == id) return "A printer with the id \"" + id + "\" is configured already";
  ids.push_back(id);
  // Keys left from a printer of that id removed by hand would mix into this one.
  for (const char* key : kPrinterKeys) mSettings.SetValue(key + id, "", true);
  mSettings.SetValue("FpType." + id, model::TFpUtil::EnumToStr(address.Family), true);
  if (address.Tcp) {
    mSettings.SetValue("Ipv4Address." + id, address.Host, true);
    mSettings.SetValue("Ipv4Port." + id, std::to_string(address.TcpPort), true);
    mSettings.SetValue("LanPassword." + id, address.LanPassword, true);
  } else {
    mSettings.SetValue("ComPort." + id, address.ComPort, true);
    mSettings.SetValue("ComBaudRate." + id, std::to_string(address.BaudRate), true);
  }
  // The list is saved last, together with every key written above.
  Set("ServePrinters", Joined(ids, ","));
  return "";
}

std::string TServiceSettings::Delete(const std::string& parId) {
  const std::string id = model::Trim(parId);
  if (id.empty()) return "The id is required";
  std::lock_guard lock(mGuard);
  std::vector<std::string> ids = PrinterIds(), kept;
  // Every entry with that id is removed; nothing is removed when none matches.
  for (const std::string& known : ids)
    if (known != id) kept.push_back(known);
  if (kept.size() == ids.size()) return "No printer with the id \"" + id + "\" is configured";
  for (const char* key : kPrinterKeys) mSettings.SetValue(key + id, "", true);
  Set("ServePrinters", Joined(kept, ","));
  return "";
}

TClientAccess TServiceSettings::ClientAccess() const {
  std::lock_guard lock(mGuard);
  std::vector<std::string> problems;
  // Problems in the stored access are not reported here.
  return ClientAccessOf(mSettings, problems);
}

std::string TServiceSettings::SetClientAccess(const std::optional<std::string>& parClients,
                                              const std::optional<std::string>& parApiKey) {
  std::vector<std::string> clients;
  // Both values are checked before anything is written, so a bad key also leaves the clients
  // unchanged.
  if (parClients)
    if (std::string why = ReadClientList(*parClients, clients); !why.empty()) return why;
  const std::string key = parApiKey ? model::Trim(*parApiKey) : "";
  if (parApiKey)
    if (std::string why = CheckApiKey(key); !why.empty()) return why;
  std::lock_guard lock(mGuard);
  // The clients are stored in their normalized form, joined with ", ".
  if (parClients) mSettings.SetValue("ServeAllowedClients", Joined(clients, ", "), true);
  if (parApiKey) mSettings.SetValue("ServeApiKey", key, true);
  // One save covers both values.
  mSettings.SaveSettings();
  std::vector<std::string> problems;
  // Under the lock, so that two changes reach the server in the order they were stored.
  if (mApplyClientAccess) mApplyClientAccess(ClientAccessOf(mSettings, problems));
  return "";
}

void TServiceSettings::OnClientAccess(std::function<void(const TClientAccess&)> parApply) {
  std::lock_guard lock(mGuard);
  mApplyClientAccess = std::move(parApply);
}

std::vector<TConfiguredPrinter> TServiceSettings::Configured() const {
  std::lock_guard lock(mGuard);
  std::vector<std::string> problems;
  // Get runs under the lock taken above; problems are not reported.
  return ConfiguredPrinters([this](const std::string& key) { return Get(key); }, problems);
}

json TServiceSettings::PrintersProps() const {
  std::lock_guard lock(mGuard);
  // An absent or unreadable stored text gives an empty object.
  const json props = json::parse(Get("ServePrintersProps"), nullptr, false);
  return props.is_object() ? props : json::object();
}

std::string TServiceSettings::SetPrintersProps(const json& parProps) {
  const std::string shape =
      "The body must map device serials to {paymentTypeMappings, printerConstants, printerOptions}, each a map of "
      "strings";
  if (!parProps.is_object()) return shape;
  // Checks the shape: an object of printers, each an object of groups, each group an object of
  // string values. Any group name is accepted.
  for (const auto& [serial, printer] : parProps.items()) {
    if (!printer.is_object()) return shape;
    for (const auto& [group, map] : printer.items()) {
      if (!map.is_object()) return shape;
      for (const auto& [key, value] : map.items())
        if (!value.is_string()) return shape;
    }
    // Codes are checked only for payment types PaymentTypeOf recognizes; the values are known to
    // be strings by then. A recognized type mapped to "10A" is refused.
    for (const auto& [type, code] : Group(printer, "paymentTypeMappings").items())
      if (PaymentTypeOf(type) && !IsPaymentCode(code.get<std::string>()))
        return serial + ": the code of payment type '" + type + "' must be one or two letters or digits";
  }
  std::lock_guard lock(mGuard);
  // The whole map replaces the stored one.
  Set("ServePrintersProps", parProps.dump());
  return "";
}

TPrinterProps TServiceSettings::PropsOf(const std::string& parSerial) const {
  TPrinterProps props;
  // PrintersProps takes the lock itself; PropsOf holds none.
  const json all = PrintersProps();
  for (const auto& [serial, printer] : all.items()) {
    // Serials are matched case-insensitively. When several stored serials match, payment codes
    // accumulate and the last match's lengths and option win.
    if (!model::IEquals(serial, parSerial) || !printer.is_object()) continue;
    // A payment type the API does not name ("change" among them) has no code to take.
    for (const auto& [type, code] : Group(printer, "paymentTypeMappings").items())
      if (PaymentTypeOf(type) && code.is_string() && IsPaymentCode(code.get<std::string>()))
        props.PaymentCodes[type] = code.get<std::string>();
    const json& constants = Group(printer, "printerConstants");
    const auto length = [&constants](const char* parName) {
      const auto at = constants.find(parName);
      const auto value =
          at != constants.end() && at->is_string() ? model::ParseInteger(model::Trim(at->get<std::string>())) : std::nullopt;
      // Only strings from 1 to 1000 count: "40" gives 40; "0", "2000", "abc" or a missing constant
      // give 0.
      return value && *value > 0 && *value <= 1000 ? static_cast<int>(*value) : 0;
    };
    props.ItemTextMaxLength = length("itemTextMaxLength");
    props.CommentTextMaxLength = length("commentTextMaxLength");
    const json& options = Group(printer, "printerOptions");
    if (const auto kl = options.find("klPaymentCodes"); kl != options.end() && kl->is_string()) {
      const std::string value = model::Trim(kl->get<std::string>());
      // Only "true" or "false", in any case, change the option; other text leaves it as it is.
      if (model::IEquals(value, "true")) props.KlPaymentCodes = true;
      if (model::IEquals(value, "false")) props.KlPaymentCodes = false;
    }
  }
  return props;
}

}  // namespace serve
