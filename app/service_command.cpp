/*
 * Handles the service subcommand. Install registers the executable with the Windows service
 * manager to run as serve --service, passing on a checked --listen address and the data folder;
 * uninstall stops and removes the service. Arguments are matched exactly by position and count,
 * and anything else prints the usage and returns 2. Any exception from the platform calls returns
 * 2 too, after printing its message.
 */
#include "app/service_command.h"

#include <exception>

#include "app/serve/http_server.h"
#include "app/serve/serve_main.h"
#include "model/text.h"
#include "platform/system_service.h"

namespace app {

namespace {

constexpr const char* kDisplayName = "Ruvex fiscal printer service";
// How long uninstall waits for the service to finish the jobs under way.
constexpr int kStopWaitMs = 30'000;

// A folder as one argument of a Windows command line: quoted, without the trailing separator,
// which would escape the closing quote.
std::string QuotedFolder(std::string parFolder) {
  while (parFolder.size() > 1 && (parFolder.back() == '\\' || parFolder.back() == '/')) parFolder.pop_back();
  return "\"" + parFolder + "\"";
}

}  // namespace

bool IsServiceCommand(const std::vector<std::string>& parArguments) {
  return !parArguments.empty() && model::IEquals(parArguments[0], "service");
}

std::string ServiceCommandUsage() {
  return "  service install [--listen ADDR:PORT]  register the service with Windows and start it (with\n"
         "                                        --data-dir its files go there)\n"
         "  service uninstall                     stop the service and remove it; its files stay\n";
}

int RunServiceCommand(const TRunEnvironment& parEnv) {
  // A stream with a null buffer is in a failed state and drops all output, so nothing is printed
  // when the environment gives no stream.
  std::ostream discard(nullptr);
  std::ostream& out = parEnv.Out ? *parEnv.Out : discard;
  const std::vector<std::string>& args = parEnv.Arguments;
  const std::string command = args.size() > 1 ? args[1] : "";
  try {
    std::string address;
    unsigned short port = 0;
    // Only two forms pass: exactly install, or install followed by --listen and one value; other
    // orders or extra arguments fall through to the usage.
    if (command == "install" && (args.size() == 2 || (args.size() == 4 && args[2] == "--listen"))) {
      if (args.size() == 4 && !serve::ParseListenAddress(args[3], address, port)) {
        out << "service install: --listen needs ADDR:PORT, as in 127.0.0.1:8001, not \"" << args[3] << "\""
            << std::endl;
        return 2;
      }
      std::string arguments = "serve --service";
      // The address goes on as typed, once ParseListenAddress has accepted it.
      if (args.size() == 4) arguments += " --listen " + args[3];
      if (!parEnv.DataFolder.empty()) arguments += " --data-dir " + QuotedFolder(parEnv.DataFolder);
      platform::InstallService(serve::kServiceName, kDisplayName, parEnv.ExecutablePath, arguments);
      out << "Service " << serve::kServiceName << " installed and started" << std::endl;
      return 0;
    }
    if (command == "uninstall" && args.size() == 2) {
      platform::UninstallService(serve::kServiceName, kStopWaitMs);
      out << "Service " << serve::kServiceName << " stopped and removed" << std::endl;
      return 0;
    }
  } catch (const std::exception& e) {
    out << "service " << command << ": " << e.what() << std::endl;
    return 2;
  }
  // Reached for an unknown command or a wrong argument count for install or uninstall.
  out << "service: expected \"install [--listen ADDR:PORT]\" or \"uninstall\"\n" << ServiceCommandUsage() << std::flush;
  return 2;
}

}  // namespace app
