#include "app/serve/request_guard.h"

#include <algorithm>

#include "model/text.h"

namespace serve {

namespace {

bool AnyOrigin(const TCorsPolicy& parCors) {
  return std::find(parCors.AllowedOrigins.begin(), parCors.AllowedOrigins.end(), "*") != parCors.AllowedOrigins.end();
}

// A name no other site can point at this computer: an address literal or localhost.
bool IsLiteralHost(const std::string& parHost) {
  if (!parHost.empty() && parHost.front() == '[') return true;  // IPv6
  const std::string name = parHost.substr(0, parHost.find(':'));
  if (model::IEquals(name, "localhost")) return true;
  return !name.empty() && name.find_first_not_of("0123456789.") == std::string::npos;
}

bool IsJson(const std::string& parContentType) {
  return model::IEquals(model::Trim(parContentType.substr(0, parContentType.find(';'))), "application/json");
}

}  // namespace

bool OriginAllowed(const TCorsPolicy& parCors, const THttpAsk& parAsk) {
  if (AnyOrigin(parCors)) return true;
  if (parAsk.Origin.empty() || parAsk.Origin == "null") return false;
  for (std::string allowed : parCors.AllowedOrigins) {
    if (!allowed.empty() && allowed.back() == '/') allowed.pop_back();
    if (model::IEquals(allowed, parAsk.Origin)) return true;
  }
  return IsLiteralHost(parAsk.Host) && model::IEquals(parAsk.Origin, "http://" + parAsk.Host);
}

std::optional<TRefusal> CrossSiteRefusal(const TCorsPolicy& parCors, const THttpAsk& parAsk) {
  // Without an Origin the request comes from a program, from the address bar, or from a page that
  // only embeds or links to the service; a browser tells the last from Sec-Fetch-Site.
  const bool fromOtherSite = parAsk.Origin.empty() && (model::IEquals(parAsk.FetchSite, "cross-site") ||
                                                       model::IEquals(parAsk.FetchSite, "same-site"));
  if ((!parAsk.Origin.empty() || fromOtherSite) && !OriginAllowed(parCors, parAsk)) {
    return TRefusal{403, parAsk.Origin.empty()
                             ? "A page of another site may not call the service (ServeAllowedOrigins)"
                             : "The origin \"" + parAsk.Origin + "\" may not call the service (ServeAllowedOrigins)"};
  }
  if (parAsk.Method == "POST" && (parAsk.ContentType.empty() ? !parAsk.Body.empty() : !IsJson(parAsk.ContentType)))
    return TRefusal{415, "The request body must be JSON, sent with Content-Type: application/json"};
  return std::nullopt;
}

}  // namespace serve
