/*
 * Turns an HTTP request into the service's answer. Route first adds the CORS headers for an
 * allowed origin and answers preflights on its own. It then refuses cross-site or non-JSON
 * requests through CrossSiteRefusal. Next it splits the target into decoded path segments and a
 * query map. The administration and support routes get the first try. Dispatch then maps the
 * remaining paths, in any letter case, onto TPrinterService calls. A reply's kind becomes the HTTP
 * status, and a problem is written as a title, status and errors body.
 */
#include "app/serve/router.h"

#include "app/serve/admin_page.h"
#include "app/serve/client_access.h"
#include "app/serve/request_guard.h"
#include "app/serve/service_routes.h"
#include "app/serve/service_settings.h"
#include "app/serve/support_desk.h"
#include "model/text.h"

namespace serve {

namespace {

// Gives the value of one hex digit in either case, or -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A later duplicate name overwrites an earlier one, and a name without '=' maps to an empty value.
// For example, "a=1&&b&a=2" gives a="2" and b="".
TQuery ParseQuery(const std::string& parQuery) {
  TQuery query;
  for (const std::string& pair : model::SplitAll(parQuery, "&")) {
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const std::string name = PercentDecode(pair.substr(0, equals), true);
    query[name] = equals == std::string::npos ? std::string() : PercentDecode(pair.substr(equals + 1), true);
  }
  return query;
}

// Path segments, decoded; empty segments (a trailing slash) dropped.
std::vector<std::string> Segments(const std::string& parPath) {
  // Each segment is decoded after splitting, so an encoded "%2F" stays inside its segment instead
  // of splitting it.
  std::vector<std::string> segments;
  for (const std::string& segment : model::SplitAll(parPath, "/"))
    if (!segment.empty()) segments.push_back(PercentDecode(segment, false));
  return segments;
}

bool Is(const std::string& parSegment, const char* parName) { return model::IEquals(parSegment, parName); }

TReply NotFound() { return Problem(TReplyKind::NoSuchRoute, "Not Found"); }
TReply WrongMethod() { return Problem(TReplyKind::WrongMethod, "Method Not Allowed"); }

// 500 is reached only for a kind the switch does not list.
int HttpStatus(TReplyKind parKind) {
  switch (parKind) {
    case TReplyKind::Done: return 200;
    case TReplyKind::Invalid: return 400;
    case TReplyKind::NoSuchPrinter:
    case TReplyKind::NoSuchRoute: return 404;
    // The printer routes answer 405 while the printers are being detected, as the reference does.
    case TReplyKind::WrongMethod:
    case TReplyKind::NotReady: return 405;
    case TReplyKind::Busy: return 423;
    case TReplyKind::Forbidden: return 403;
  }
  return 500;
}

// A problem's body: its title and HTTP status, and the member of the request it concerns.
nlohmann::ordered_json ProblemBody(const TReply& parReply, int parStatus) {
  // Errors are keyed by the request member, or "$" when the reply names none; for example
  // {"items[0]": ["..."]}.
  nlohmann::ordered_json body = {{"title", parReply.Title}, {"status", parStatus}};
  if (!parReply.Detail.empty())
    body["errors"] = {
        {parReply.Member.empty() ? "$" : parReply.Member, nlohmann::ordered_json::array({parReply.Detail})}};
  return body;
}

// The order matters: the exact service/clientaccess and service/detect paths are caught before
// every other service path goes to ServiceRoute. Only clientaccess is told whether the peer is
// local.
TReply Dispatch(TPrinterService& parService, const std::string& parMethod, const std::vector<std::string>& parPath,
                const TQuery& parQuery, const std::string& parBody, const std::string& parPeer) {
  const bool get = parMethod == "GET", post = parMethod == "POST";
  if (parPath.size() == 2 && Is(parPath[0], "service") && Is(parPath[1], "clientaccess"))
    return ClientAccessRoute(parService, parMethod, parBody, IsLocalClient(parPeer));
  if (parPath.size() == 2 && Is(parPath[0], "service") && Is(parPath[1], "detect"))
    return get ? parService.Detect() : WrongMethod();
  if (!parPath.empty() && Is(parPath[0], "service"))
    return ServiceRoute(parService, parMethod, {parPath.begin() + 1, parPath.end()}, parBody);
  if (parPath.empty() || !Is(parPath[0], "printers")) return NotFound();
  if (parPath.size() == 1) return get ? parService.Printers() : WrongMethod();
  // "taskinfo" is a fixed segment, never a printer id.
  if (parPath.size() == 2 && Is(parPath[1], "taskinfo")) return get ? parService.TaskInfo(parQuery) : WrongMethod();
  // The second segment is taken as a printer id only after "taskinfo" is ruled out above.
  const std::string& id = parPath[1];
  if (parPath.size() == 2) return get ? parService.Printer(id) : WrongMethod();
  if (parPath.size() != 3) return NotFound();
  // Lower-cased once, so the operation names below match in any case. Only "cash" among the
  // submissions is a GET.
  const std::string operation = model::AsciiLower(parPath[2]);
  if (operation == "status") return get ? parService.Status(id) : WrongMethod();
  if (operation == "cash") return get ? parService.Submit(id, operation, parBody, parQuery) : WrongMethod();
  // Ruvex's own: the read-only device check for support.
  if (operation == "check") return post ? parService.Check(id) : WrongMethod();
  // An unknown operation is a 404 whatever the method, and only known ones can give 405.
  if (!TPrinterService::IsOperation(operation)) return NotFound();
  return post ? parService.Submit(id, operation, parBody, parQuery) : WrongMethod();
}

}  // namespace

std::string PercentDecode(const std::string& parText, bool parQuery) {
  std::string out;
  out.reserve(parText.size());
  for (std::size_t i = 0; i < parText.size(); ++i) {
    const char c = parText[i];
    // An escape is decoded only when two hex digits follow it. "%41" becomes 'A', while "%4" at
    // the end or "%zz" stay literal. A decoded "%2B" stays '+', because only a literal '+' in a
    // query becomes a blank.
    if (c == '%' && i + 2 < parText.size() + 0 && HexDigit(parText[i + 1]) >= 0 && HexDigit(parText[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(parText[i + 1]) * 16 + HexDigit(parText[i + 2]));
      i += 2;
    } else {
      out += parQuery && c == '+' ? ' ' : c;
    }
  }
  return out;
}

THttpAnswer Route(TPrinterService& parService, const TCorsPolicy& parCors, const THttpAsk& parAsk,
                  const TServiceFacts& parFacts) {
  THttpAnswer answer;
  // The request's own origin is echoed back, even under "*", and Vary tells caches that the answer
  // depends on Origin.
  const bool originAllowed = OriginAllowed(parCors, parAsk);
  if (originAllowed && !parAsk.Origin.empty()) {
    answer.Headers.emplace_back("Access-Control-Allow-Origin", parAsk.Origin);
    answer.Headers.emplace_back("Vary", "Origin");
  }
  // Preflights are answered before any refusal check. A disallowed origin gets a 204 without the
  // allow headers, and the browser then withholds the real request.
  if (parAsk.Method == "OPTIONS") {
    answer.Status = 204;
    if (originAllowed) {
      answer.Headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
      answer.Headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
      answer.Headers.emplace_back("Access-Control-Max-Age", "600");
      if (parCors.PrivateNetwork && parAsk.PrivateNetworkRequest)
        answer.Headers.emplace_back("Access-Control-Allow-Private-Network", "true");
    }
    return answer;
  }
  // A refused request returns here, before any route runs, so nothing reaches a device.
  if (const auto refusal = CrossSiteRefusal(parCors, parAsk)) {
    answer.Status = refusal->Status;
    answer.Body = nlohmann::ordered_json{{"title", refusal->Title}, {"status", refusal->Status}}.dump();
    return answer;
  }
  // Only the first '?' splits the path from the query.
  const std::size_t question = parAsk.Target.find('?');
  const std::string path = parAsk.Target.substr(0, question);
  const TQuery query = question == std::string::npos ? TQuery() : ParseQuery(parAsk.Target.substr(question + 1));
  const std::vector<std::string> segments = Segments(path);
  // The administration page and its tasks list: this service's own routes, not the reference API's.
  if (segments.size() == 2 && Is(segments[0], "service") && Is(segments[1], "tasks") && parService.Settings()) {
    // The printers of the settings as they are now: the page adds and removes them.
    TServiceFacts facts = parFacts;
    facts.Configured = ConfiguredPrintersFacts(parService.Settings()->Configured());
    if (AdminRoute(parService.Tasks(), parCors, facts, parAsk.Method, segments, query, answer)) return answer;
  }
  if (AdminRoute(parService.Tasks(), parCors, parFacts, parAsk.Method, segments, query, answer)) return answer;
  if (SupportRoute(parService.Desk(), parAsk.Method, segments, parAsk.Body, answer)) return answer;
  TReply reply = Dispatch(parService, parAsk.Method, segments, query, parAsk.Body, parAsk.Peer);
  answer.Status = HttpStatus(reply.Kind);
  const nlohmann::ordered_json body = reply.Kind == TReplyKind::Done ? reply.Body : ProblemBody(reply, answer.Status);
  // The replace handler swaps invalid UTF-8 for a replacement character instead of throwing while
  // writing.
  answer.Body = body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Microseconds become milliseconds: 1500 gives "device;dur=1.500000".
  if (reply.DeviceMicros > 0)
    answer.Headers.emplace_back("Server-Timing", "device;dur=" + std::to_string(reply.DeviceMicros / 1000.0));
  return answer;
}

}  // namespace serve
