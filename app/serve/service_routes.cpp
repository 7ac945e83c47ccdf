/*
 * Turns the /service administration requests into calls on the service's settings object and the
 * service itself. ServiceRoute chooses a route from one or two path segments and the method, reads
 * the body once as a JSON object, and takes its members loosely through Text; ClientAccessRoute
 * handles who may call the service and accepts changes only from the service's own computer. Each
 * reply is built with Problem or Done, and both functions answer 404 when the service has no
 * settings to administer.
 */
#include "app/serve/service_routes.h"

#include <optional>

#include "app/serve/service_settings.h"
#include "model/text.h"

namespace serve {

using json = nlohmann::ordered_json;

namespace {

TReply NotFound() { return Problem(TReplyKind::NoSuchRoute, "Not Found"); }
TReply WrongMethod() { return Problem(TReplyKind::WrongMethod, "Method Not Allowed"); }
TReply BadBody(const std::string& parWhy) { return Problem(TReplyKind::Invalid, parWhy); }

// The body as a JSON object; none when it is not one.
std::optional<json> Object(const std::string& parBody) {
  // Parsed without exceptions: malformed text comes back as a discarded value, and arrays or
  // scalars are rejected as well, so only a JSON object passes.
  json body = json::parse(parBody, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return body;
}

// A member as text: a string as it is, a number written out; empty when absent. Exact name.
std::string Text(const json& parBody, const char* parName) {
  // Booleans, arrays and objects give empty text. A number is written out by dump, so 115200 gives
  // "115200". The lookup is case-sensitive, unlike the route segments.
  const auto at = parBody.find(parName);
  if (at == parBody.end() || at->is_null()) return "";
  if (at->is_string()) return at->get<std::string>();
  return at->is_number() ? at->dump() : "";
}

// Route segments are compared case-insensitively, so "Printers" and "PRINTERS" both match.
bool Is(const std::string& parSegment, const char* parName) { return model::IEquals(parSegment, parName); }

}  // namespace

TReply ServiceRoute(TPrinterService& parService, const std::string& parMethod, const std::vector<std::string>& parPath,
                    const std::string& parBody) {
  TServiceSettings* settings = parService.Settings();
  // Only paths of one or two segments can name a route here.
  if (!settings || parPath.empty() || parPath.size() > 2) return NotFound();
  const bool get = parMethod == "GET", post = parMethod == "POST";
  const std::string& route = parPath[0];
  // Two segments name only printers/try, printers/configure and printers/delete, all of them POST.
  // The method is checked before the body is parsed.
  if (parPath.size() == 2) {
    if (!Is(route, "printers")) return NotFound();
    if (!post) return WrongMethod();
    const auto body = Object(parBody);
    if (!body) return BadBody("The body must be a JSON object");
    // Try checks the address and hands it to the service without storing anything; the reply is
    // the one Try gives.
    if (Is(parPath[1], "try")) {
      TDeviceAddress address;
      const std::string why =
          ReadPrinterAddress(Text(*body, "uri"), Text(*body, "lanPassword"), Text(*body, "baudRate"), address);
      if (!why.empty()) return BadBody(why);
      return parService.Try(std::move(address));
    }
    std::string why;
    // Configure and Delete are refused while a detection runs. Any refusal they return, including
    // a malformed id or uri, is answered with the Busy kind.
    if (Is(parPath[1], "configure"))
      why = parService.Detecting() ? "A detection is running"
                                   : settings->Configure(Text(*body, "id"), Text(*body, "uri"),
                                                         Text(*body, "lanPassword"), Text(*body, "baudRate"));
    else if (Is(parPath[1], "delete"))
      why = parService.Detecting() ? "A detection is running" : settings->Delete(Text(*body, "id"));
    else
      return NotFound();
    if (!why.empty()) return Problem(TReplyKind::Busy, why);
    // Stored: whether the device answers now does not undo that, the reply only says so.
    const std::string notServed = parService.Reconfigure(model::Trim(Text(*body, "id")));
    json reply = json::object();
    if (Is(parPath[1], "configure")) {
      reply["served"] = notServed.empty();
      if (!notServed.empty()) reply["reason"] = notServed;
    }
    return Done(std::move(reply));
  }
  // These single-segment routes answer GET only. toggleautodetect changes the stored setting on a
  // GET.
  if (Is(route, "vars")) return get ? Done(settings->Vars()) : WrongMethod();
  if (Is(route, "toggleautodetect")) return get ? Done(settings->ToggleAutoDetect()) : WrongMethod();
  if (Is(route, "printers")) return get ? Done(settings->Printers()) : WrongMethod();
  if (Is(route, "printersprops")) {
    if (get) return Done(settings->PrintersProps());
    if (!post) return WrongMethod();
    const auto body = Object(parBody);
    // A body that is not an object reaches SetPrintersProps as null, which it refuses with its own
    // message about the expected shape.
    const std::string why = settings->SetPrintersProps(body ? *body : json());
    if (!why.empty()) return BadBody(why);
    return Done(settings->PrintersProps());
  }
  // The remaining routes take POST only, with an object body.
  const bool excludes = Is(route, "excludeports"), timeout = Is(route, "detectiontimeout");
  const bool web = Is(route, "webaccess");
  if (!excludes && !timeout && !web) return NotFound();
  if (!post) return WrongMethod();
  const auto body = Object(parBody);
  if (!body) return BadBody("The body must be a JSON object");
  if (excludes) {
    json vars = settings->SetExcludedPorts(Text(*body, "ExcludePortList"));
    // The service is told the port list read back from the settings in its normalized form, not
    // the raw text that was sent.
    parService.LeavePortsAlone(settings->ExcludedPorts());
    return Done(std::move(vars));
  }
  // An unusable timeout leaves the stored value as it was; the reply shows the variables as they
  // stand.
  if (timeout) return Done(settings->SetDetectionTimeout(Text(*body, "DetectionTimeout")));
  std::vector<std::string> origins;
  // An absent or null allowedOrigins leaves the list empty, and SetWebAccess stores an empty list
  // as no origin.
  const auto list = body->find("allowedOrigins");
  if (list != body->end() && !list->is_null()) {
    if (!list->is_array()) return BadBody("'allowedOrigins' must be a list of origins");
    for (const json& origin : *list) {
      if (!origin.is_string()) return BadBody("'allowedOrigins' must be a list of origins");
      origins.push_back(origin.get<std::string>());
    }
  }
  const auto privateNetwork = body->find("enablePrivateNetwork");
  // Only a JSON true enables it; the string "true" or the number 1 leaves it off.
  const bool enable = privateNetwork != body->end() && privateNetwork->is_boolean() && privateNetwork->get<bool>();
  return Done(settings->SetWebAccess(origins, enable));
}

namespace {

json ClientAccessBody(const TClientAccess& parAccess, bool parLocal) {
  // Only whether a key is set is reported, never the key. changeable mirrors parLocal.
  return {{"allowedClients", parAccess.AllowedClients}, {"apiKeySet", !parAccess.ApiKey.empty()}, {"changeable", parLocal}};
}

}  // namespace

TReply ClientAccessRoute(TPrinterService& parService, const std::string& parMethod, const std::string& parBody,
                         bool parLocal) {
  TServiceSettings* settings = parService.Settings();
  if (!settings) return NotFound();
  if (parMethod == "GET") return Done(ClientAccessBody(settings->ClientAccess(), parLocal));
  if (parMethod != "POST") return WrongMethod();
  if (!parLocal)
    return Problem(TReplyKind::Forbidden,
                   "Who may call the service is changed only on its own computer (127.0.0.1 or ::1)");
  const auto body = Object(parBody);
  if (!body) return BadBody("The body must be a JSON object");
  std::optional<std::string> clients;  // none: kept as it is
  const auto list = body->find("allowedClients");
  // An array is joined with a comma after each entry, so ["a","b"] becomes "a,b,", for
  // ReadClientList to read. An empty array gives empty text, which is still passed on as a change
  // rather than left out.
  if (list != body->end() && list->is_array()) {
    clients.emplace();
    for (const json& entry : *list) {
      if (!entry.is_string()) return BadBody("'allowedClients' must be addresses and ranges");
      *clients += entry.get<std::string>() + ",";
    }
  } else if (list != body->end() && list->is_string()) {
    clients = list->get<std::string>();
  } else if (list != body->end() && !list->is_null()) {
    return BadBody("'allowedClients' must be addresses and ranges");
  }
  // Absent or null keeps the key. Any string, even an empty one, is passed on.
  std::optional<std::string> key;
  const auto given = body->find("apiKey");
  if (given != body->end() && !given->is_null()) {
    if (!given->is_string()) return BadBody("'apiKey' must be text");
    key = given->get<std::string>();
  }
  if (const std::string why = settings->SetClientAccess(clients, key); !why.empty()) return BadBody(why);
  // The reply is read back from the settings, so it shows what was stored.
  return Done(ClientAccessBody(settings->ClientAccess(), parLocal));
}

}  // namespace serve
