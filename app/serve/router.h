#pragma once
// From an HTTP request to the service's operation and back: paths (matched in any letter case),
// query strings, and the CORS headers that let a web page on this computer call the service.
#include <string>
#include <utility>
#include <vector>

#include "app/serve/cors_policy.h"
#include "app/serve/printer_service.h"

namespace serve {

// What the administration page shows of the service's settings (GET /service/tasks).
struct TServiceFacts {
  std::string Listen;     // where the service listens, as "127.0.0.1:8001"
  bool Loopback = true;   // only this computer can reach it
  nlohmann::ordered_json Configured = nlohmann::ordered_json::array();  // the printers the settings name
  int TaskRetentionDays = 0;  // 0: the task journal keeps every task
};

struct THttpAsk {
  std::string Method;  // upper case
  std::string Target;  // path and query, as sent
  std::string Body;
  std::string Origin;                  // the Origin header; empty when none
  bool PrivateNetworkRequest = false;  // Access-Control-Request-Private-Network: true
  std::string ContentType;             // the headers of these names; empty when none
  std::string Host;
  std::string FetchSite;  // Sec-Fetch-Site
  std::string Peer;       // the client's address ("192.168.1.20", "::1"); empty when not known
};

struct THttpAnswer {
  int Status = 200;
  std::string Body;  // JSON (a page file for the administration page); empty for a preflight
  std::string ContentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> Headers;
};

THttpAnswer Route(TPrinterService& parService, const TCorsPolicy& parCors, const THttpAsk& parAsk,
                  const TServiceFacts& parFacts = {});

// %XX decoded; in a query also + as a blank. Malformed escapes stay as they are.
std::string PercentDecode(const std::string& parText, bool parQuery);

}  // namespace serve
