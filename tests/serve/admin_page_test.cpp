// The administration page's routes: the embedded page and GET /service/tasks, on devices that play
// scripted outcomes.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>

#include "app/serve/admin_page.h"
#include "fakes/temp_dir.h"

namespace {

using serve::TDeviceAddress;
using serve::TDeviceOutcome;
using serve::TOutcomeKind;
using TJson = nlohmann::ordered_json;

// A Daisy device whose jobs end as scripted, one outcome per job; an empty outcome text with
// Kind NoAnswer makes the job raise instead (a line that broke under the driver).
class TScriptedJobs final : public serve::IDeviceJobs {
public:
  // Identify always succeeds with the same fixed serial and memory numbers, so Detect in TServed
  // finds the one configured printer.
  std::vector<serve::TKnownDevice> ListSerialDevices(const std::vector<std::string>&, int) override { return {}; }
  bool Identify(TDeviceAddress& parAddress, serve::TKnownDevice& parFound) override {
    parFound.Address = parAddress;
    parFound.FpNo = "DY448967";
    parFound.FpMem = "36607003";
    return true;
  }
  TDeviceOutcome Status(TDeviceAddress&) override { return {}; }
  TDeviceOutcome Run(TDeviceAddress&, const model::TOperationList&) override {
    // Once the script is used up, every further job gets a default-constructed outcome.
    if (Outcomes.empty()) return {};
    TDeviceOutcome outcome = Outcomes.front();
    Outcomes.pop_front();
    // A NoAnswer outcome that carries a text is returned like any other; only the empty one
    // throws.
    if (outcome.Kind == TOutcomeKind::NoAnswer && outcome.Text.empty()) throw std::runtime_error("The line broke");
    return outcome;
  }
  std::deque<TDeviceOutcome> Outcomes;
};

// Builds one scripted outcome; parSteps becomes StepsDone and parBonNo the receipt number the task
// list reports.
TDeviceOutcome Outcome(TOutcomeKind parKind, std::size_t parSteps, const std::string& parText,
                       const std::string& parBonNo = "") {
  TDeviceOutcome outcome;
  outcome.Kind = parKind;
  outcome.StepsDone = parSteps;
  outcome.Text = parText;
  // A failed step is named only when there is a text, so the Ok outcomes, which have none, carry
  // no FailedStep.
  outcome.FailedStep = parText.empty() ? "" : "FiscalBonItem";
  outcome.BonNo = parBonNo;
  return outcome;
}

// The printer as the settings name it.
std::vector<serve::TConfiguredPrinter> Till() {
  const std::map<std::string, std::string> settings{
      {"ServePrinters", "till"}, {"FpType.till", "Daisy"}, {"Ipv4Address.till", "127.0.0.1"}, {"Ipv4Port.till", "4999"}};
  std::vector<std::string> problems;
  return serve::ConfiguredPrinters(
      [&](const std::string& key) {
        const auto at = settings.find(key);
        // A key that is not in the map reads as an empty string; any problems ConfiguredPrinters
        // collects are not checked.
        return at == settings.end() ? std::string() : at->second;
      },
      problems);
}

struct TServed {
  explicit TServed(const std::string& parJournal = "")
      : Service(Jobs, Till(), parJournal.empty() ? nullptr : std::make_unique<serve::TTaskJournal>(parJournal),
                [](const std::string&) {}) {
    Facts.Listen = "127.0.0.1:8001";
    Facts.Configured = serve::ConfiguredPrintersFacts(Till());
    // Detect runs before any request, so routes to /printers/till find the device identified.
    Service.Detect();
  }
  // Sends a request straight to serve::Route without a socket. Only POST gets a JSON content type,
  // matching what the receipt and deposit routes are sent.
  serve::THttpAnswer Ask(const std::string& method, const std::string& target, const std::string& body = "") {
    serve::THttpAsk ask;
    ask.Method = method;
    ask.Target = target;
    ask.Body = body;
    if (method == "POST") ask.ContentType = "application/json";
    return serve::Route(Service, Cors, ask, Facts);
  }
  // Parses the body of GET /service/tasks; a query such as "?limit=2" is appended to the path as
  // given.
  TJson Tasks(const std::string& query = "") { return TJson::parse(Ask("GET", "/service/tasks" + query).Body); }

  // Jobs is declared before Service, so it is constructed first and already exists when Service is
  // built on it in the constructor.
  TScriptedJobs Jobs;
  serve::TPrinterService Service;
  serve::TCorsPolicy Cors;
  serve::TServiceFacts Facts;
};

const char* const kSale = R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}]})";

// Returns the first header of that name, or an empty string when there is none.
std::string Header(const serve::THttpAnswer& parAnswer, const std::string& parName) {
  for (const auto& [name, value] : parAnswer.Headers)
    if (name == parName) return value;
  return "";
}

TEST(AdminPageTest, OnePageAtTheRootAndAtAdminSmallSelfContainedAndNotFrameable) {
  TServed served;
  const struct {
    const char* Path;
    const char* Type;
    const char* Piece;
  } files[] = {
      {"/", "text/html; charset=utf-8", "<script src=\"/admin.js\""},
      {"/admin", "text/html; charset=utf-8", "<link rel=\"stylesheet\" href=\"/admin.css\">"},
      {"/ADMIN/", "text/html; charset=utf-8", "<!doctype html>"},
      {"/admin.css", "text/css; charset=utf-8", ".msg-major"},
      {"/admin.js", "text/javascript; charset=utf-8", "'/service/tasks?limit=20'"},
      {"/setup.js", "text/javascript; charset=utf-8", "'/service/printers/try'"},
      {"/support.js", "text/javascript; charset=utf-8", "'/service/trace'"},
  };
  for (const auto& file : files) {
    const serve::THttpAnswer answer = served.Ask("GET", file.Path);
    EXPECT_EQ(answer.Status, 200) << file.Path;
    EXPECT_EQ(answer.ContentType, file.Type) << file.Path;
    EXPECT_NE(answer.Body.find(file.Piece), std::string::npos) << file.Path;
    // Every embedded file, not only the HTML, must refuse to be shown inside a frame by either
    // header.
    EXPECT_EQ(Header(answer, "X-Frame-Options"), "DENY") << file.Path;
    EXPECT_NE(Header(answer, "Content-Security-Policy").find("frame-ancestors 'none'"), std::string::npos);
  }
  EXPECT_EQ(served.Ask("GET", "/").Body, served.Ask("GET", "/admin").Body);
  // The page routes answer GET only, and a name that is not among the embedded files gives 404.
  EXPECT_EQ(served.Ask("POST", "/admin").Status, 405);
  EXPECT_EQ(served.Ask("GET", "/admin.png").Status, 404);

  // The till may have no internet: nothing is fetched from elsewhere. And the whole page is small.
  std::size_t bytes = 0;
  // kAdminFiles is walked directly, so the check also covers any embedded file that no route above
  // asks for.
  for (std::size_t i = 0; i < serve::kAdminFilesCount; ++i) {
    const std::string_view content = serve::kAdminFiles[i].Bytes;
    bytes += content.size();
    EXPECT_EQ(content.find("http://"), std::string_view::npos) << serve::kAdminFiles[i].Name;
    EXPECT_EQ(content.find("https://"), std::string_view::npos) << serve::kAdminFiles[i].Name;
  }
  EXPECT_EQ(serve::kAdminFilesCount, 5u);  // the page, its style sheet, its script, the set-up's and the support's
  // The limit is 100 KiB, 102400 bytes, summed over all embedded files.
  EXPECT_LT(bytes, 100u * 1024u);
}

TEST(AdminPageTest, TheTasksListTellsEachOutcomeNewestFirst) {
  TServed served;
  // Outcomes are taken one per job in request order. sale-1 takes the first; x-1 the refusal;
  // sale-2 both the refusal at step 2 and the Ok that follows; sale-3 the throwing NoAnswer; and
  // the deposit the last Ok.
  served.Jobs.Outcomes = {Outcome(TOutcomeKind::Ok, 3, "", "0000007"),
                          Outcome(TOutcomeKind::Refused, 0, "Command not allowed"),
                          Outcome(TOutcomeKind::Refused, 2, "Invalid item"),
                          Outcome(TOutcomeKind::Ok, 1, ""),  // the open receipt voided
                          Outcome(TOutcomeKind::NoAnswer, 0, ""),
                          Outcome(TOutcomeKind::Ok, 1, "")};
  served.Ask("POST", "/printers/till/receipt?taskId=sale-1", kSale);
  served.Ask("POST", "/printers/till/xreport?taskId=x-1");
  served.Ask("POST", "/printers/till/receipt?taskId=sale-2", kSale);
  served.Ask("POST", "/printers/till/receipt?taskId=sale-3", kSale);
  served.Ask("POST", "/printers/till/deposit", R"({"amount":12.5})");
  // Status is scripted to return a default outcome and is expected not to add a task, which is why
  // five tasks are expected from six requests.
  served.Ask("GET", "/printers/till/status");  // no task: it does not queue

  const TJson tasks = served.Tasks()["tasks"];
  ASSERT_EQ(tasks.size(), 5u) << tasks.dump();
  const struct {
    const char* Operation;
    const char* Outcome;
    const char* ReceiptNumber;
    bool Reason;
  } expected[] = {{"deposit", "done", "", false},        {"receipt", "unknown", "", true},
                  {"receipt", "cancelled", "", true},    {"xreport", "refused", "", true},
                  {"receipt", "printed", "0000007", false}};
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    EXPECT_EQ(tasks[i]["printer"], "till");
    EXPECT_EQ(tasks[i]["operation"], expected[i].Operation) << i;
    EXPECT_EQ(tasks[i]["outcome"], expected[i].Outcome) << i;
    EXPECT_EQ(tasks[i]["receiptNumber"], expected[i].ReceiptNumber) << i;
    EXPECT_EQ(tasks[i]["reason"].is_object(), expected[i].Reason) << tasks[i].dump();
    EXPECT_TRUE(std::regex_match(tasks[i]["time"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")));
  }
  EXPECT_EQ(tasks[3]["taskId"], "x-1");
  // The refusal text from the device reaches the task's reason text.
  EXPECT_EQ(tasks[3]["reason"]["text"].get<std::string>().find("Command not allowed") != std::string::npos, true)
      << tasks[3].dump();

  EXPECT_EQ(served.Tasks("?limit=2")["tasks"].size(), 2u);
  // With the limit, the two newest remain: the deposit, then sale-3.
  EXPECT_EQ(served.Tasks("?limit=2")["tasks"][1]["taskId"], "sale-3");
  // A zero, negative or non-numeric limit is rejected outright rather than clamped.
  for (const char* bad : {"?limit=0", "?limit=-3", "?limit=ten"})
    EXPECT_EQ(served.Ask("GET", std::string("/service/tasks") + bad).Status, 400) << bad;
  EXPECT_EQ(served.Ask("POST", "/service/tasks").Status, 405);
}

TEST(AdminPageTest, TheTasksListCarriesTheSettingsThePageShows) {
  TServed served;
  served.Cors.AllowedOrigins = {"http://till.local"};
  // The "service" object echoes the listen address set in Facts, the origins set on Cors and the
  // printer from the settings; no journal is configured in this test.
  EXPECT_EQ(served.Tasks()["service"], TJson::parse(R"({"listen":"127.0.0.1:8001","loopback":true,
      "allowedOrigins":["http://till.local"],"privateNetwork":false,
      "configuredPrinters":[{"id":"till","family":"Daisy","address":"127.0.0.1:4999"}],"taskRetentionDays":0})"));
}

// After a restart the journal's tasks keep the time they were accepted and their order, and one
// the service was killed during reads as unknown.
TEST(AdminPageTest, JournaledTasksKeepTheirTimeAndOrderAcrossARestart) {
  fakes::TTempDir folder("admin");
  const std::string journal = folder.File("ruvex.tasks");
  TJson before;
  {
    TServed served(journal);
    // The ids run z then a, so keeping acceptance order cannot pass by sorting on taskId.
    served.Jobs.Outcomes = {Outcome(TOutcomeKind::Ok, 3, "", "0000001"), Outcome(TOutcomeKind::Ok, 3, "", "0000002")};
    served.Ask("POST", "/printers/till/receipt?taskId=z-first", kSale);
    served.Ask("POST", "/printers/till/receipt?taskId=a-second", kSale);
    before = served.Tasks()["tasks"];
  }
  // The temporary stream is flushed and closed at the end of this statement. The line records a
  // task accepted with no outcome line after it.
  std::ofstream(journal, std::ios::binary | std::ios::app)
      << R"({"id":"m-killed","state":"accepted","printer":"till","operation":"receipt","time":"2026-12-13T09:00:00"})"
      << "\n";
  TServed served(journal);
  const TJson after = served.Tasks()["tasks"];
  ASSERT_EQ(after.size(), 3u) << after.dump();
  EXPECT_EQ(after[0]["taskId"], "m-killed");
  EXPECT_EQ(after[0]["outcome"], "unknown");
  EXPECT_EQ(after[0]["time"], "2026-12-13T09:00:00");
  // Both earlier tasks come back field for field, including their original times and their order.
  EXPECT_EQ(after[1], before[0]);
  EXPECT_EQ(after[2], before[1]);
  EXPECT_EQ(after[2]["receiptNumber"], "0000001");
}

}  // namespace
