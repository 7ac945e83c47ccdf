#include "app/serve/serve_main.h"

#include <exception>
#include <thread>

#include "app/serve/admin_page.h"
#include "app/serve/http_server.h"
#include "app/serve/printer_service.h"
#include "app/serve/service_settings.h"
#include "model/text.h"
#include "support/logger.h"
#include "support/context.h"
#include "support/settings.h"

namespace serve {

namespace {

constexpr const char* kDefaultListen = "127.0.0.1:8001";

std::vector<std::string> SplitList(const std::string& parText) {
  std::vector<std::string> items;
  for (const std::string& item : model::SplitAll(parText, ","))
    if (!model::Trim(item).empty()) items.push_back(model::Trim(item));
  return items;
}

}  // namespace

bool IsServeRequest(const std::vector<std::string>& parArguments) {
  return !parArguments.empty() && model::IEquals(parArguments[0], "serve");
}

std::string ServeUsage() {
  return "  serve [--listen ADDR:PORT]            run the HTTP service (default 127.0.0.1:8001; port 0: any free port)\n";
}

int RunServe(const app::TRunEnvironment& parEnv) {
  std::ostream discard(nullptr);
  std::ostream& out = parEnv.Out ? *parEnv.Out : discard;
  std::string listen = kDefaultListen;
  for (std::size_t i = 1; i < parEnv.Arguments.size(); ++i) {
    const std::string& argument = parEnv.Arguments[i];
    if (argument == "--listen" && i + 1 < parEnv.Arguments.size()) {
      listen = parEnv.Arguments[++i];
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

  try {
    support::TPrgSettings settings(parEnv.SettingsFileName(), parEnv.ComputerName);
    support::TLogger logger(parEnv.LogFileName());
    const support::TContext context(&settings, &logger);
    const auto log = [&context](const std::string& message) { context.LogQuietly(message); };
    const auto setting = [&settings](const std::string& key) { return settings.Get(key); };

    std::vector<std::string> problems;
    std::vector<TConfiguredPrinter> configured = ConfiguredPrinters(setting, problems);
    for (const std::string& problem : problems) log(problem);
    TCorsPolicy cors;
    if (!settings.Get("ServeAllowedOrigins").empty())
      cors.AllowedOrigins = SplitList(settings.Get("ServeAllowedOrigins"));
    cors.PrivateNetwork = settings.Get("ServePrivateNetwork") == "1";

    TServiceFacts facts;
    facts.Configured = ConfiguredPrintersFacts(configured);
    std::unique_ptr<IDeviceJobs> jobs = MakeDriverJobs(context);
    auto journal = std::make_unique<TTaskJournal>(parEnv.ExecutablePath + ".tasks");
    TPrinterService service(*jobs, std::move(configured), std::move(journal), log);
    THttpServer server(service, cors, address, port);
    server.SetFacts(std::move(facts));
    const std::string where = server.Where();
    TServiceSettings administration(
        settings, static_cast<int>(model::ParseInteger(where.substr(where.rfind(':') + 1)).value_or(port)));
    service.Administer(administration);
    out << "Listening on http://" << server.Where() << std::endl;
    log("HTTP service on " + server.Where());

    // The first detection runs while the service already answers (405 on the printer routes).
    std::thread detection([&] {
      service.Detect();
      out << "Printers detected" << std::endl;
    });
    server.Run();
    detection.join();
    service.Shutdown();
    log("HTTP service stopped");
  } catch (const std::exception& e) {
    out << "serve: " << e.what() << std::endl;
    return 2;
  }
  return 0;
}

}  // namespace serve
