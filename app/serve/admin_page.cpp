/*
 * Serves the admin page and its task list over HTTP. AdminRoute claims requests for a few embedded
 * static files and for service/tasks, and it answers any method but GET with a 405 problem body.
 * The task list takes the newest tasks from the task table and sums each one up with an outcome
 * read from its stored reply. It also adds facts about the listener and the CORS policy. Replies
 * come back from a journal, so members are read with type checks and a member of the wrong type
 * reads as absent.
 */
#include "app/serve/admin_page.h"

#include "app/serve/printer_service.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace serve {

using json = nlohmann::ordered_json;

namespace {

// Without a limit the list holds 20 tasks; an asked limit above the upper bound below is cut down
// to it.
constexpr int kDefaultTaskLimit = 20;
constexpr int kMostTasks = 500;

struct TPageRoute {
  const char* Path;  // lower case, "" for the root
  const char* File;
  const char* ContentType;
};

// Paths are matched on one lowered segment; the root and "admin" serve the same page.
constexpr TPageRoute kPageRoutes[] = {
    {"", "index.html", "text/html; charset=utf-8"},
    {"admin", "index.html", "text/html; charset=utf-8"},
    {"admin.css", "admin.css", "text/css; charset=utf-8"},
    {"admin.js", "admin.js", "text/javascript; charset=utf-8"},
    {"setup.js", "setup.js", "text/javascript; charset=utf-8"},
    {"support.js", "support.js", "text/javascript; charset=utf-8"},
};

// Linear search of the embedded table by exact, case-sensitive name.
const TEmbeddedFile* FindFile(std::string_view parName) {
  for (std::size_t i = 0; i < kAdminFilesCount; ++i)
    if (kAdminFiles[i].Name == parName) return &kAdminFiles[i];
  return nullptr;
}

const TPageRoute* FindPageRoute(const std::vector<std::string>& parPath) {
  // Paths with more than one segment are never pages; an empty path matches the root entry.
  if (parPath.size() > 1) return nullptr;
  const std::string name = parPath.empty() ? std::string() : model::AsciiLower(parPath[0]);
  for (const TPageRoute& route : kPageRoutes)
    if (name == route.Path) return &route;
  return nullptr;
}

// The page runs only its own script and style sheet, talks only to this service, and no other site
// may frame it: a page that can print a Z report must not be clicked through from elsewhere.
void AddPageHeaders(THttpAnswer& parAnswer) {
  parAnswer.Headers.emplace_back("Content-Security-Policy",
                                 "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                                 "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  parAnswer.Headers.emplace_back("X-Frame-Options", "DENY");
  parAnswer.Headers.emplace_back("X-Content-Type-Options", "nosniff");
  parAnswer.Headers.emplace_back("Referrer-Policy", "no-referrer");
  parAnswer.Headers.emplace_back("Cache-Control", "no-cache");
}

json Problem(int parStatus, const std::string& parTitle) { return {{"title", parTitle}, {"status", parStatus}}; }

// Replies read back from the journal may be anything: a member of another type counts as absent.
std::string TextMember(const json& parReply, const char* parName) {
  const auto at = parReply.find(parName);
  return at != parReply.end() && at->is_string() ? at->get<std::string>() : std::string();
}
bool FlagMember(const json& parReply, const char* parName) {
  const auto at = parReply.find(parName);
  return at != parReply.end() && at->is_boolean() && at->get<bool>();
}

// The first message of type "error" gives code and text; null when there is none or "messages" is
// not an array.
json FirstError(const json& parReply) {
  const auto messages = parReply.find("messages");
  if (messages == parReply.end() || !messages->is_array()) return nullptr;
  for (const json& message : *messages)
    if (message.is_object() && TextMember(message, "type") == "error")
      return {{"code", TextMember(message, "code")}, {"text", TextMember(message, "text")}};
  return nullptr;
}

std::string Outcome(const TTaskView& parTask) {
  // Unfinished tasks report their state name; for a finished one, a non-object reply, an
  // outcomeUnknown flag or a reply equal to the interrupted reply for its operation all read as
  // unknown.
  if (parTask.State != TTaskState::Finished) return StateName(parTask.State);
  const json& reply = parTask.Reply;
  if (!reply.is_object() || FlagMember(reply, "outcomeUnknown") || reply == InterruptedReply(parTask.Operation))
    return "unknown";
  // An ok reply is "printed" with a receipt number and "done" without one.
  if (FlagMember(reply, "ok")) return TextMember(reply, "receiptNumber").empty() ? "done" : "printed";
  // A receipt the device failed during keeps its receipt fields in the reply: voided, or, with a
  // number, closed and printed because it could not be voided any more.
  if (!reply.contains("receiptNumber")) return "refused";
  return TextMember(reply, "receiptNumber").empty() ? "cancelled" : "printed";
}

json ServiceFacts(const TCorsPolicy& parCors, const TServiceFacts& parFacts) {
  return {{"listen", parFacts.Listen},
          {"loopback", parFacts.Loopback},
          {"allowedOrigins", parCors.AllowedOrigins},
          {"privateNetwork", parCors.PrivateNetwork},
          {"configuredPrinters", parFacts.Configured},
          {"taskRetentionDays", parFacts.TaskRetentionDays}};
}

}  // namespace

json TaskSummary(const TTaskView& parTask) {
  const std::string outcome = Outcome(parTask);
  // A task counts as failed when its outcome says so or its object reply lacks ok=true; only then
  // is the first error given as the reason.
  const bool failed = outcome == "cancelled" || outcome == "refused" || outcome == "unknown" ||
                      (parTask.Reply.is_object() && !FlagMember(parTask.Reply, "ok"));
  return {{"time", parTask.Accepted},
          {"printer", parTask.Printer},
          {"operation", parTask.Operation},
          {"taskId", parTask.Id},
          {"outcome", outcome},
          {"receiptNumber", parTask.Reply.is_object() ? TextMember(parTask.Reply, "receiptNumber") : ""},
          {"settled", parTask.Settled},
          {"reason", failed && parTask.Reply.is_object() ? FirstError(parTask.Reply) : json(nullptr)}};
}

json ConfiguredPrintersFacts(const std::vector<TConfiguredPrinter>& parPrinters) {
  json printers = json::array();
  for (const TConfiguredPrinter& printer : parPrinters) {
    const TDeviceAddress& address = printer.Address;
    printers.push_back(
        {{"id", printer.Id},
         {"family", model::TFpUtil::EnumToStr(address.Family)},
         {"address", address.Tcp ? address.Host + ":" + std::to_string(address.TcpPort) : address.ComPort}});
  }
  return printers;
}

bool AdminRoute(const TTaskTable& parTasks, const TCorsPolicy& parCors, const TServiceFacts& parFacts,
                const std::string& parMethod, const std::vector<std::string>& parPath, const TQuery& parQuery,
                THttpAnswer& parAnswer) {
  const TPageRoute* page = FindPageRoute(parPath);
  // Both segments are compared case-insensitively.
  const bool tasks = parPath.size() == 2 && model::IEquals(parPath[0], "service") && model::IEquals(parPath[1], "tasks");
  if (!page && !tasks) return false;
  if (parMethod != "GET") {
    parAnswer.Status = 405;
    parAnswer.Body = Problem(405, "Method Not Allowed").dump();
    return true;
  }
  if (page) {
    const TEmbeddedFile* file = FindFile(page->File);
    // A route whose file is not embedded reports the request as not handled here.
    if (!file) return false;
    parAnswer.Body = std::string(file->Bytes);
    parAnswer.ContentType = page->ContentType;
    AddPageHeaders(parAnswer);
    return true;
  }

  int limit = kDefaultTaskLimit;
  if (const auto at = parQuery.find("limit"); at != parQuery.end()) {
    // Zero, negative or non-numeric text is a 400 with a validation error for limit; limit=1000
    // becomes 500.
    const std::optional<int> asked = model::ParseInt(at->second);
    if (!asked || *asked < 1) {
      json problem = Problem(400, "One or more validation errors occurred.");
      problem["errors"] = {{"limit", json::array({"limit must be a whole number from 1"})}};
      parAnswer.Status = 400;
      parAnswer.Body = problem.dump();
      return true;
    }
    limit = std::min(*asked, kMostTasks);
  }
  json list = json::array();
  for (const TTaskView& task : parTasks.Latest(static_cast<std::size_t>(limit))) list.push_back(TaskSummary(task));
  // The replace handler keeps invalid UTF-8 in journal text from throwing during dump; such bytes
  // come out as replacement characters.
  parAnswer.Body = json{{"service", ServiceFacts(parCors, parFacts)}, {"tasks", list}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
  return true;
}

}  // namespace serve
