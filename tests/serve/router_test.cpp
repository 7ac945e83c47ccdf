// Routes, status codes and the task flow of the service, on a fake device-jobs interface.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/serve/router.h"
#include "app/serve/service_settings.h"
#include "fakes/temp_dir.h"

namespace {

using serve::TDeviceAddress;
using serve::TDeviceOutcome;
using TJson = nlohmann::ordered_json;

// A Daisy device at a TCP port that answers everything. While held, jobs and the serial-port
// listing wait until released, so a test sees a task running or a detection under way.
class TFakeJobs final : public serve::IDeviceJobs {
public:
  // Each detection passes through here, so a held fake stops detection at this point. The empty
  // list means only the configured printers are found.
  std::vector<serve::TKnownDevice> ListSerialDevices(const std::vector<std::string>&, int) override {
    Pass();
    return {};
  }
  // Identify never waits on a hold and accepts any address, copying it back with fixed serial
  // numbers. The status and try tests expect these numbers back as serialNumber and
  // fiscalMemorySerialNumber.
  bool Identify(TDeviceAddress& parAddress, serve::TKnownDevice& parFound) override {
    parFound.Address = parAddress;
    parFound.FpNo = "DY448967";
    parFound.FpMem = "36607003";
    return true;
  }
  // Status neither waits nor records into Ran, so status reads never count as jobs. The flag
  // marked PaperLow comes out as warning W301, and the unmarked one comes out as an info message
  // with no code.
  TDeviceOutcome Status(TDeviceAddress&) override {
    TDeviceOutcome outcome;
    outcome.DeviceDateTime = 45359.5;  // 2024-03-08 12:00
    outcome.Flags = {{false, "(5.4) Зададени данъчни ставки"},
                     {false, "(2.1) Малко хартия", model::TStatusMeaning::PaperLow}};
    return outcome;
  }
  // Pass runs before the lock is taken because Pass locks mGuard itself. Taking a std::mutex twice
  // on one thread would deadlock.
  TDeviceOutcome Run(TDeviceAddress&, const model::TOperationList& parOperations) override {
    Pass();
    std::lock_guard<std::mutex> lock(mGuard);
    // Breaks is cleared before the throw, so only one job fails and the next one runs normally. A
    // throwing job never reaches Ran.
    if (Breaks) {
      Breaks = false;
      throw std::runtime_error("The line broke");
    }
    Ran.push_back(parOperations);
    TDeviceOutcome outcome;
    // The receipt number comes from the count of jobs so far: the first job gives "0000001", the
    // second "0000002", and the tenth "00000010".
    outcome.BonNo = "000000" + std::to_string(Ran.size());
    outcome.FpMem = "36607003";
    return outcome;
  }

  // Resetting mWaiting makes AwaitHeldCall wait for a call made after this hold, not for one
  // counted earlier.
  void Hold() {
    std::lock_guard<std::mutex> lock(mGuard);
    mHeld = true;
    mWaiting = 0;
  }
  // The flag changes under the lock and the notification follows once it is released. Each blocked
  // Pass then rechecks the flag and returns.
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mGuard);
      mHeld = false;
    }
    mChanged.notify_all();
  }
  // Waits until a call is held.
  void AwaitHeldCall() {
    // This returns only after some call has entered Pass since the last Hold. A test that holds
    // and then triggers no job or listing would hang here.
    std::unique_lock<std::mutex> lock(mGuard);
    mChanged.wait(lock, [this] { return mWaiting > 0; });
  }
  std::vector<model::TOperationList> Ran;  // guarded by mGuard once the service runs
  bool Breaks = false;                     // the next job raises instead of reporting

private:
  // The call counts itself and wakes AwaitHeldCall before it blocks, so the test proceeds while
  // this caller still waits. When nothing is held, the wait returns at once.
  void Pass() {
    std::unique_lock<std::mutex> lock(mGuard);
    ++mWaiting;
    mChanged.notify_all();
    mChanged.wait(lock, [this] { return !mHeld; });
  }
  std::mutex mGuard;
  std::condition_variable mChanged;
  bool mHeld = false;
  int mWaiting = 0;
};

// One configured Daisy printer with the id "till" over TCP. The fake never connects, so the
// address matters only as what Identify copies back.
serve::TConfiguredPrinter Till() {
  serve::TConfiguredPrinter till;
  till.Id = "till";
  till.Address.Family = model::TFpDeviceType::Daisy;
  till.Address.Tcp = true;
  till.Address.Host = "127.0.0.1";
  till.Address.TcpPort = 4999;
  return till;
}

// Jobs is declared before Service, so it is built before Service receives it and destroyed after
// Service.
struct TServed {
  TFakeJobs Jobs;
  serve::TPrinterService Service{Jobs, {Till()}, nullptr, [](const std::string&) {}};
  serve::TCorsPolicy Cors;

  // Only POST gets a JSON Content-Type, which gets bodies past the guard's JSON check. Origin,
  // Host and fetch site stay empty, as from a program rather than a page.
  serve::THttpAnswer Ask(const std::string& method, const std::string& target, const std::string& body = "") {
    serve::THttpAsk ask;
    ask.Method = method;
    ask.Target = target;
    ask.Body = body;
    if (method == "POST") ask.ContentType = "application/json";
    return serve::Route(Service, Cors, ask);
  }
  // nlohmann's parse throws on a body that is not JSON, so this is used only on routes that answer
  // in JSON.
  TJson Json(const std::string& method, const std::string& target, const std::string& body = "") {
    return TJson::parse(Ask(method, target, body).Body);
  }
};

// One item with a unit price of 1 and tax group 1, and no payments.
const char* const kSale = R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}]})";

TEST(RouterTest, StatusCodesOfTheRoutes) {
  TServed served;
  // Detection runs first so the till is served. While a detection is under way, printer routes
  // answer 405.
  served.Service.Detect();
  const struct {
    const char* Method;
    const char* Target;
    const char* Body;
    int Status;
  } cases[] = {
      {"GET", "/printers", "", 200},
      {"GET", "/printers/till/", "", 200},
      {"GET", "/PRINTERS/till/STATUS", "", 200},
      {"GET", "/printers/TILL", "", 404},  // ids match exactly
      {"GET", "/printers/nope/status", "", 404},
      {"POST", "/printers/nope/receipt", kSale, 404},
      {"POST", "/printers/till/receipt", "{", 400},
      {"POST", "/printers/till/receipt?asyncTimeout=soon", kSale, 400},
      {"GET", "/printers/till/receipt", "", 405},
      {"GET", "/printers/taskinfo", "", 400},
      {"GET", "/printers/till/cash", "", 200},
      {"POST", "/printers/till/frobnicate", "", 404},
      {"GET", "/elsewhere", "", 404},
      {"OPTIONS", "/printers/till/receipt", "", 204},
  };
  // Path words match regardless of case (/PRINTERS/till/STATUS gives 200), but printer ids do not
  // (TILL gives 404). Malformed JSON and a bad asyncTimeout give 400 before any job runs.
  for (const auto& c : cases)
    EXPECT_EQ(served.Ask(c.Method, c.Target, c.Body).Status, c.Status) << c.Method << " " << c.Target;
  // Only the cash read reached the device.
  ASSERT_EQ(served.Jobs.Ran.size(), 1u);
  // The cash read reached the device as a single operation list holding one TCashRead.
  EXPECT_EQ(served.Jobs.Ran[0].size(), 1u);
  EXPECT_TRUE(std::holds_alternative<model::TCashRead>(served.Jobs.Ran[0][0]));
  // An id never seen is not a 404: it answers with the status "unknown" and an empty result.
  EXPECT_EQ(served.Json("GET", "/printers/taskinfo?id=nothing"),
            TJson::parse(R"({"taskStatus":"unknown","result":{}})"));
}

TEST(RouterTest, StatusIsTheEnvelopeWithTheDeviceClockAndCodedFlags) {
  TServed served;
  served.Service.Detect();
  // The device clock comes out as ISO text, and each flag becomes a message.
  EXPECT_EQ(served.Json("GET", "/printers/till/status"),
            TJson::parse(R"({"ok":true,"messages":[{"type":"info","text":"(5.4) Зададени данъчни ставки"},
                             {"type":"warning","code":"W301","text":"(2.1) Малко хартия"}],
                             "deviceDateTime":"2024-03-08T12:00:00"})"));
}

TEST(RouterTest, PrinterRoutesAreNotReadyWhileDetectionRuns) {
  TServed served;
  // The hold is set before detection starts, and AwaitHeldCall confirms detection is blocked
  // inside the serial listing before the asserts run.
  served.Jobs.Hold();
  std::thread detection([&] { served.Service.Detect(); });
  served.Jobs.AwaitHeldCall();
  // During detection the printer routes answer 405, taskinfo still answers, and a second detection
  // is refused with 423.
  EXPECT_EQ(served.Ask("GET", "/printers").Status, 405);
  EXPECT_EQ(served.Ask("POST", "/printers/till/xreport").Status, 405);
  EXPECT_EQ(served.Ask("GET", "/printers/taskinfo?id=x").Status, 200);
  EXPECT_EQ(served.Ask("GET", "/service/detect").Status, 423);
  // Release must come before join, or the detection thread would wait forever in Pass.
  served.Jobs.Release();
  detection.join();
  EXPECT_EQ(served.Ask("GET", "/printers").Status, 200);
}

TEST(RouterTest, ATaskIdRunsOnceAndItsOutcomeIsKept) {
  TServed served;
  served.Service.Detect();
  // With asyncTimeout=0 the POST returns only the task id, while the job stays blocked in Run
  // until the release.
  served.Jobs.Hold();
  EXPECT_EQ(served.Json("POST", "/printers/till/receipt?asyncTimeout=0&taskId=sale%201", kSale),
            TJson::parse(R"({"taskId":"sale 1"})"));
  served.Jobs.AwaitHeldCall();
  // "sale%201" and "sale+1" both decode to "sale 1", so the poll finds the task posted under the
  // first spelling.
  EXPECT_EQ(served.Json("GET", "/printers/taskinfo?id=sale+1")["taskStatus"], "running");
  EXPECT_EQ(served.Ask("GET", "/service/detect").Status, 423);  // a task is under way
  served.Jobs.Release();

  // Without asyncTimeout this repeat waits for the running task and returns its outcome instead of
  // starting another job.
  const TJson first = served.Json("POST", "/printers/till/receipt?taskId=sale%201", kSale);
  // The kept outcome comes back even for a body that is not JSON, because the id is looked up
  // before the body is read.
  const TJson again = served.Json("POST", "/printers/till/receipt?taskId=sale%201&asyncTimeout=0", "not even JSON");
  EXPECT_EQ(first["receiptNumber"], "0000001");
  EXPECT_EQ(again, first);
  EXPECT_EQ(served.Jobs.Ran.size(), 1u);
  EXPECT_EQ(served.Json("GET", "/printers/taskinfo?id=sale%201")["result"], first);
  // Without an id every request is a task of its own.
  EXPECT_EQ(served.Json("POST", "/printers/till/receipt", kSale)["receiptNumber"], "0000002");
}

// A client that polls by its own id learns a refusal the way it learns any outcome; a request
// without an id gets the refusal at once and leaves no task behind.
TEST(RouterTest, ARefusalOfANamedTaskIsThatTasksOutcome) {
  TServed served;
  served.Service.Detect();
  const char* const unsupported =
      R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}],"payments":[{"paymentType":"bank","amount":1}]})";
  // The query keys are given in lower case here and still take effect, so key names match
  // regardless of case.
  EXPECT_EQ(served.Json("POST", "/printers/till/receipt?asynctimeout=0&taskid=X", unsupported),
            TJson::parse(R"({"taskId":"X"})"));
  const TJson info = served.Json("GET", "/printers/taskinfo?id=X");
  EXPECT_EQ(info["taskStatus"], "finished");
  EXPECT_EQ(info["result"]["ok"], false);
  EXPECT_EQ(info["result"]["messages"][0]["code"], "E412") << info.dump();
  // A repeat is that outcome again, whatever it carries now.
  EXPECT_EQ(served.Json("POST", "/printers/till/receipt?taskId=X", kSale), info["result"]);

  // With a wait long enough, the refusal comes back at once and is also kept as the outcome of
  // task Y.
  const TJson waited = served.Json("POST", "/printers/till/receipt?asyncTimeout=5000&taskId=Y", unsupported);
  EXPECT_EQ(waited["messages"][0]["code"], "E412") << waited.dump();
  EXPECT_EQ(served.Json("GET", "/printers/taskinfo?id=Y")["result"], waited);

  EXPECT_EQ(served.Json("POST", "/printers/till/receipt?asyncTimeout=0", unsupported)["messages"][0]["code"], "E412");
  // The task list holds X and Y only; the refusal posted without an id left nothing behind.
  EXPECT_EQ(served.Service.Tasks().Size(), 2u);
  // Every refusal was decided before the device, so no job ran.
  EXPECT_TRUE(served.Jobs.Ran.empty());
}

// A job that raises (the line broke under the driver) is a receipt of unknown outcome, and the
// device's queue goes on serving.
TEST(RouterTest, AJobThatRaisesLeavesTheOutcomeUnknownAndTheQueueServing) {
  TServed served;
  served.Service.Detect();
  // The first job throws instead of reporting. The reply is "ok": false with outcomeUnknown set,
  // and the task still ends as finished.
  served.Jobs.Breaks = true;
  const TJson broken = served.Json("POST", "/printers/till/receipt?taskId=t1", kSale);
  EXPECT_EQ(broken["ok"], false);
  EXPECT_EQ(broken["outcomeUnknown"], true);
  EXPECT_EQ(served.Json("GET", "/printers/taskinfo?id=t1")["taskStatus"], "finished");
  EXPECT_EQ(served.Json("POST", "/printers/till/xreport")["ok"], true);
  // Only the X report was recorded, because the throwing job never reached Ran.
  EXPECT_EQ(served.Jobs.Ran.size(), 1u);
}

TEST(RouterTest, CorsAnswersOnlyTheAllowedOrigins) {
  TServed served;
  served.Cors.AllowedOrigins = {"http://localhost:3000"};
  served.Cors.PrivateNetwork = true;
  serve::THttpAsk ask{"OPTIONS", "/printers", "", "http://localhost:3000", true, {}, {}, {}, {}};
  const serve::THttpAnswer allowed = serve::Route(served.Service, served.Cors, ask);
  // Only the first header with the given name is compared; a repeated name after it is never
  // examined.
  const auto has = [](const serve::THttpAnswer& answer, const std::string& name, const std::string& value) {
    for (const auto& header : answer.Headers)
      if (header.first == name) return header.second == value;
    return false;
  };
  EXPECT_TRUE(has(allowed, "Access-Control-Allow-Origin", "http://localhost:3000"));
  EXPECT_TRUE(has(allowed, "Access-Control-Allow-Private-Network", "true"));
  ask.Origin = "http://elsewhere.example";
  // For an origin not on the list the answer carries no headers at all.
  EXPECT_TRUE(serve::Route(served.Service, served.Cors, ask).Headers.empty());
}

// The /service routes: what they change is in the settings file for the next start, and the next
// detection finds the printers they configure.
TEST(RouterTest, ServiceRoutesKeepTheirChangesInTheSettings) {
  fakes::TTempDir folder("service");
  const std::string ini = folder.File("ruvex.ini");
  support::TPrgSettings settings(ini, "PC");
  TServed served;
  // Before Administer the /service routes answer 404.
  EXPECT_EQ(served.Ask("GET", "/service/vars").Status, 404);  // nothing to administer
  serve::TServiceSettings administration(settings, 8001);
  served.Service.Administer(administration);

  const TJson vars = served.Json("GET", "/service/vars");
  const std::string serverId = vars["serverId"];
  // The server id is 22 characters long. It is not written on reading, yet the rereading below
  // finds this same id stored.
  EXPECT_EQ(serverId.size(), 22u);
  EXPECT_EQ(vars, TJson::parse(R"({"version":"1.0.0.0","serverId":")" + serverId +
                               R"(","autoDetect":true,"udpBeaconPort":8001,"excludePortList":"","detectionTimeout":30,)"
                               R"("webAccess":{"allowedOrigins":["*"],"enablePrivateNetwork":false}})"));
  EXPECT_EQ(fakes::ReadFile(ini), "");  // reading writes nothing

  EXPECT_EQ(served.Json("GET", "/service/toggleautodetect")["autoDetect"], false);
  // The list is upper-cased, split at ";", spaces and "|", and joined with ", ".
  EXPECT_EQ(served.Json("POST", "/service/excludeports", R"({"ExcludePortList":"com1;com2 |COM3"})")["excludePortList"],
            "COM1, COM2, COM3");
  // A timeout of "0" is not an error: the answer keeps the previous 30.
  EXPECT_EQ(served.Json("POST", "/service/detectiontimeout", R"({"DetectionTimeout":"0"})")["detectionTimeout"], 30);
  EXPECT_EQ(served.Json("POST", "/service/detectiontimeout", R"({"DetectionTimeout":"60"})")["detectionTimeout"], 60);
  EXPECT_EQ(served.Json("POST", "/service/webaccess", R"({"allowedOrigins":["http://pos.local"],"enablePrivateNetwork":true})")
                ["webAccess"],
            TJson::parse(R"({"allowedOrigins":["http://pos.local"],"enablePrivateNetwork":true})"));
  EXPECT_EQ(served.Ask("POST", "/service/webaccess", "null").Status, 400);
  EXPECT_EQ(served.Ask("GET", "/service/excludeports").Status, 405);
  EXPECT_EQ(served.Ask("GET", "/service/elsewhere").Status, 404);

  const char* const back = R"({"id":"back","uri":"ruvex.tremol.tcp://127.0.0.1:4998"})";
  EXPECT_EQ(served.Ask("POST", "/service/printers/configure", back).Status, 200);
  // Configuring an id already present, a uri without the expected form, or empty fields each
  // answer 423.
  EXPECT_EQ(served.Ask("POST", "/service/printers/configure", back).Status, 423);  // the id is taken
  EXPECT_EQ(served.Ask("POST", "/service/printers/configure", R"({"id":"x","uri":"COM5"})").Status, 423);
  EXPECT_EQ(served.Ask("POST", "/service/printers/configure", R"({"id":"","uri":""})").Status, 423);
  EXPECT_EQ(served.Json("GET", "/service/printers"),
            TJson::parse(R"({"back":{"uri":"ruvex.tremol.tcp://127.0.0.1:4998"}})"));
  // After configuring, detection serves the printers named in the settings: "back" appears and the
  // constructor's "till" is gone.
  served.Service.Detect();
  const TJson printers = served.Json("GET", "/printers");
  EXPECT_TRUE(printers.contains("back")) << printers.dump();
  EXPECT_FALSE(printers.contains("till")) << printers.dump();
  EXPECT_EQ(served.Ask("POST", "/service/printers/delete", R"({"id":"back"})").Status, 200);
  // Deleting an id that is no longer configured answers 423.
  EXPECT_EQ(served.Ask("POST", "/service/printers/delete", R"({"id":"back"})").Status, 423);

  const char* const props = R"({"DY448967":{"printerConstants":{"itemTextMaxLength":"30"}}})";
  EXPECT_EQ(served.Json("POST", "/service/printersprops", props), TJson::parse(props));
  // An unknown constant name is refused with 400, and the stored properties keep the earlier
  // value.
  EXPECT_EQ(served.Ask("POST", "/service/printersprops", R"({"DY448967":{"printerConstants":{"a":1}}})").Status, 400);

  // The file is read again from disk, which shows that every change above was written there.
  // ServePrinters is empty after the delete.
  const support::TPrgSettings reread(ini, "PC");
  EXPECT_EQ(reread.Get("ServeServerId"), serverId);
  EXPECT_EQ(reread.Get("ServeAutoDetect"), "0");
  EXPECT_EQ(reread.Get("ServeExcludePorts"), "COM1, COM2, COM3");
  EXPECT_EQ(reread.Get("ServeDetectionTimeout"), "60");
  EXPECT_EQ(reread.Get("ServeAllowedOrigins"), "http://pos.local");
  EXPECT_EQ(reread.Get("ServePrinters"), "");
  EXPECT_EQ(TJson::parse(reread.Get("ServePrintersProps")), TJson::parse(props));
}

// A printer added through the routes is served at once and one removed is gone at once, with no
// detection; Try asks a device with the settings given and stores nothing.
TEST(RouterTest, PrintersAddedOrRemovedAtOnceAndTriedWithoutStoring) {
  fakes::TTempDir folder("service");
  const std::string ini = folder.File("ruvex.ini");
  support::TPrgSettings settings(ini, "PC");
  TServed served;
  served.Service.Detect();
  serve::TServiceSettings administration(settings, 8001);
  served.Service.Administer(administration);

  // Try goes through Identify and Status on the fake. Its answer carries the serial numbers and
  // the clock, and the settings file stays empty.
  const TJson tried = served.Json("POST", "/service/printers/try", R"({"uri":"ruvex.datecs-c.tcp://10.0.0.7:4999"})");
  EXPECT_EQ(tried["ok"], true) << tried.dump();
  EXPECT_EQ(tried["serialNumber"], "DY448967");
  EXPECT_EQ(tried["fiscalMemorySerialNumber"], "36607003");
  EXPECT_EQ(tried["deviceDateTime"], "2024-03-08T12:00:00");
  EXPECT_EQ(fakes::ReadFile(ini), "");
  // Each of these uris or passwords is refused with 400 by try, though a well-formed uri passed
  // just above.
  for (const char* bad : {R"({"uri":"ruvex.daisy.com://COM3"})", R"({"uri":"ruvex.daisy.tcp://10.0.0.7:0"})",
                          R"({"uri":"ruvex.daisy.tcp://10.0.0.7"})", R"({"uri":"ruvex.epson.tcp://10.0.0.7:9100"})",
                          R"({"uri":"ruvex.tremol.tcp://10.0.0.7:8000","lanPassword":"12
34"})"})
    EXPECT_EQ(served.Ask("POST", "/service/printers/try", bad).Status, 400) << bad;

  // A serial printer with a baud rate is served at once, without a detection.
  EXPECT_EQ(served.Json("POST", "/service/printers/configure",
                        R"({"id":"back","uri":"ruvex.eltrade.com://COM3","baudRate":"115200"})"),
            TJson::parse(R"({"served":true})"));
  EXPECT_EQ(served.Json("POST", "/service/printers/configure",
                        R"({"id":"front","uri":"ruvex.tremol.tcp://10.0.0.8:8000","lanPassword":"1234"})"),
            TJson::parse(R"({"served":true})"));
  // A port past 65535 is refused with 423 and nothing is added.
  EXPECT_EQ(served.Ask("POST", "/service/printers/configure", R"({"id":"x","uri":"ruvex.daisy.tcp://h:65536"})").Status,
            423);
  TJson printers = served.Json("GET", "/printers");
  EXPECT_EQ(printers["back"]["uri"], "ruvex.eltrade.com://COM3");
  EXPECT_EQ(printers["front"]["uri"], "ruvex.tremol.tcp://10.0.0.8:8000");
  // No detection ran, so "till" is still served beside the two added printers.
  EXPECT_TRUE(printers.contains("till"));
  EXPECT_EQ(served.Json("GET", "/service/printers"),
            TJson::parse(R"({"back":{"uri":"ruvex.eltrade.com://COM3"},"front":{"uri":"ruvex.tremol.tcp://10.0.0.8:8000"}})"));
  // The printer just added takes jobs at once; the fake answers the X report.
  EXPECT_EQ(served.Ask("POST", "/printers/back/xreport").Status, 200);

  EXPECT_EQ(served.Ask("POST", "/service/printers/delete", R"({"id":"back"})").Status, 200);
  printers = served.Json("GET", "/printers");
  EXPECT_FALSE(printers.contains("back")) << printers.dump();
  EXPECT_TRUE(printers.contains("front"));

  const support::TPrgSettings reread(ini, "PC");
  // After the delete only "front" is listed, with its password and port kept, while back's port
  // setting is cleared.
  EXPECT_EQ(reread.Get("ServePrinters"), "front");
  EXPECT_EQ(reread.Get("LanPassword.front"), "1234");
  EXPECT_EQ(reread.Get("Ipv4Port.front"), "8000");
  EXPECT_EQ(reread.Get("ComPort.back"), "");
}

}  // namespace
