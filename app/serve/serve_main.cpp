#include "app/serve/serve_main.h"

#include <exception>
#include <functional>
#include <optional>
#include <thread>

#include "app/serve/admin_page.h"
#include "app/serve/client_access.h"
#include "app/serve/http_server.h"
#include "app/serve/printer_service.h"
#include "app/serve/service_settings.h"
#include "app/serve/support_desk.h"
#include "model/text.h"
#include "platform/system.h"
#include "platform/system_service.h"
#include "support/logger.h"
#include "support/context.h"
#include "support/settings.h"

namespace serve {

namespace {

constexpr const char* kDefaultListen = "127.0.0.1:8001";

}  // namespace

bool IsServeRequest(const std::vector<std::string>& parArguments) {
  return !parArguments.empty() && model::IEquals(parArguments[0], "serve");
}

std::string ServeUsage() {
  return "  serve [--listen ADDR:PORT]            run the HTTP service (default 127.0.0.1:8001; port 0: any free port)\n"
         "  serve --trace ...                     the same, writing every exchange to the wire trace from the start\n"
         "  serve --service [--listen ADDR:PORT]  the same, started by Windows' service manager (files in\n"
         "                                        %ProgramData%\\Ruvex unless --data-dir names a folder)\n";
}

namespace {

// Hands the manager the way to stop the service while it lives.
class TManagerStop {
public:
  TManagerStop(platform::IServiceHost* parHost, std::function<void()> parStop) : mHost(parHost) {
    if (mHost) mHost->Running(std::move(parStop));
  }
  ~TManagerStop() {
    if (mHost) mHost->Ending();
  }
  TManagerStop(const TManagerStop&) = delete;
  TManagerStop& operator=(const TManagerStop&) = delete;

private:
  platform::IServiceHost* mHost;
};

// Serves on parAddress:parPort until a signal, or the service manager's stop when parHost is given.
int Serve(const app::TRunEnvironment& parEnv, const std::string& parAddress, unsigned short parPort,
          platform::IServiceHost* parHost, std::ostream& out) {
  // The pauses the protocols ask for (Tremol's before each request) last what they ask, and the
  // threads that serve requests inherit that.
  platform::WakeOnTime();
  // A service runs for months: the journal's rewrites must not leave the heap larger each time.
  platform::ReturnLargeBlocksWhenFreed();
  try {
    support::TPrgSettings settings(parEnv.SettingsFileName(), parEnv.ComputerName);
    support::TLogger logger(parEnv.LogFileName(), platform::SystemClock(), support::RollOverOf(settings, "Log"));
    support::TTraceFile trace(parEnv.TraceFileName(), support::RollOverOf(settings, "Trace"),
                              parEnv.Trace || support::SettingAsInt(settings, "Trace", 0) == 1);
    support::TContext context(&settings, &logger);
    context.SetTrace(&trace);
    const auto log = [&context](const std::string& message) { context.LogQuietly(message); };
    const auto setting = [&settings](const std::string& key) { return settings.Get(key); };

    std::vector<std::string> problems;
    std::vector<TConfiguredPrinter> configured = ConfiguredPrinters(setting, problems);
    for (const std::string& problem : problems) log(problem);

    TServiceFacts facts;
    facts.Configured = ConfiguredPrintersFacts(configured);
    std::unique_ptr<IDeviceJobs> jobs = MakeDriverJobs(context);
    TJournalPolicy journalPolicy;
    journalPolicy.Log = log;
    const std::string retention = model::Trim(settings.Get("ServeTaskRetentionDays"));
    if (!retention.empty()) {
      const auto days = model::ParseInteger(retention);
      if (days && *days >= 0 && *days <= 36500)
        journalPolicy.RetentionDays = static_cast<int>(*days);
      else
        log("ServeTaskRetentionDays=" + retention + " is no whole number of days; finished tasks are kept " +
            std::to_string(journalPolicy.RetentionDays) + " days");
    }
    const std::string most = model::Trim(settings.Get("ServeTaskMostKept"));
    if (!most.empty()) {
      const auto count = model::ParseInteger(most);
      if (count && *count >= 0 && *count <= 10000000)
        journalPolicy.MostFinished = static_cast<std::size_t>(*count);
      else
        log("ServeTaskMostKept=" + most + " is no whole number of tasks; at most " +
            std::to_string(journalPolicy.MostFinished) + " finished tasks are kept");
    }
    facts.TaskRetentionDays = journalPolicy.RetentionDays;
    auto journal = std::make_unique<TTaskJournal>(parEnv.TaskJournalFileName(), journalPolicy);
    TPrinterService service(*jobs, std::move(configured), std::move(journal), log);
    THttpServer server(service, CorsPolicyOf(settings), parAddress, parPort);
    std::vector<std::string> accessProblems;
    TClientGate gate(ClientAccessOf(settings, accessProblems), log);
    for (const std::string& problem : accessProblems) log(problem);
    server.SetClientGate(gate);
    server.SetLog(log);
    server.SetFacts(std::move(facts));
    const std::string where = server.Where();
    TServiceSettings administration(
        settings, static_cast<int>(model::ParseInteger(where.substr(where.rfind(':') + 1)).value_or(parPort)));
    administration.OnWebAccess([&server](const TCorsPolicy& parCors) { server.SetCors(parCors); });
    administration.OnClientAccess([&gate](const TClientAccess& parAccess) { gate.Set(parAccess); });
    service.Administer(administration);
    TSupportDesk desk(trace, settings, parEnv.ResultFolder(), context.Clock());
    service.Equip(desk);
    out << "Listening on http://" << server.Where() << std::endl;
    log("HTTP service on " + server.Where() + ", at most " + std::to_string(server.MaxConnections()) +
        " connections at once");
    if (!IsLoopbackAddress(parAddress) && !gate.Current().Restricted())
      log("Warning: the service listens on " + server.Where() +
          ", beyond this computer, and neither ServeAllowedClients nor ServeApiKey is set: whoever reaches it may "
          "print");

    // The first detection runs while the service already answers (405 on the printer routes). It
    // is joined also when the server fails, before what it uses goes away.
    std::jthread detection([&] {
      try {
        service.Detect();
        out << "Printers detected" << std::endl;
      } catch (const std::exception& e) {
        log(std::string("The detection of printers failed: ") + e.what());
      }
    });
    // Declared after the server, so that no stop from the manager reaches it once it is gone.
    const TManagerStop managerStop(parHost, [&server, &log] {
      log("The service manager asks the service to stop");
      server.RequestStop();
    });
    server.Run();
    // Each device finishes the job under way; the journal has its outcome before the process ends.
    detection.join();
    service.Shutdown();
    log("HTTP service stopped");
  } catch (const std::exception& e) {
    out << "serve: " << e.what() << std::endl;
    return 2;
  }
  return 0;
}

}  // namespace

int RunServe(const app::TRunEnvironment& parEnv) {
  std::ostream discard(nullptr);
  std::ostream& out = parEnv.Out ? *parEnv.Out : discard;
  std::string listen = kDefaultListen;
  bool underManager = false;
  for (std::size_t i = 1; i < parEnv.Arguments.size(); ++i) {
    const std::string& argument = parEnv.Arguments[i];
    if (argument == "--listen" && i + 1 < parEnv.Arguments.size()) {
      listen = parEnv.Arguments[++i];
    } else if (argument == "--trace") {
      // Taken by the entry already; a service started by the manager passes it again.
    } else if (argument == "--service") {
      underManager = true;
    } else {
      out << "serve: unknown option \"" << argument << "\"\n" << ServeUsage() << std::flush;
      return 2;
    }
  }
  std::string address;
  unsigned short port = 0;
  if (!ParseListenAddress(listen, address, port)) {
    out << "serve: --listen needs ADDR:PORT, as in 127.0.0.1:8001, not \"" << listen << "\"" << std::endl;
    return 2;
  }
  if (!underManager) return Serve(parEnv, address, port, nullptr, out);

  std::optional<int> code;
  try {
    // A service has no console: what it would print goes nowhere, its log has the rest.
    code = platform::RunAsService(kServiceName, [&](platform::IServiceHost& host) {
      app::TRunEnvironment env = parEnv;
      if (env.DataFolder.empty()) {
        env.DataFolder = platform::ServiceDataFolder(kServiceName);
        platform::MakeFolders(env.DataFolder);
      }
      return Serve(env, address, port, &host, discard);
    });
  } catch (const std::exception& e) {
    out << "serve: " << e.what() << std::endl;
    return 2;
  }
  if (!code) {
    out << "serve: --service is for the service manager, which did not start this program; without it the "
           "service runs in this console"
        << std::endl;
    return 2;
  }
  return *code;
}

}  // namespace serve
