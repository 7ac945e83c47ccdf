/*
 * Builds the help text. IsHelpRequest scans every argument for a help flag without regard to case.
 * UsageText assembles the usage lines, jobs, options and file list, taking the program name and
 * folder from the executable path and the service lines from the serve and service-command
 * modules. Row keeps the two-column layout.
 */
#include "app/usage.h"

#include "app/serve/serve_main.h"
#include "app/service_command.h"

#include "model/text.h"
#include "platform/files.h"

namespace app {

namespace {

// One row of a two-column list: the name padded to a fixed column, then what it is.
std::string Row(const std::string& parName, const std::string& parMeaning) {
  constexpr std::size_t kColumn = 38;
  std::string row = "  " + parName;
  // A row shorter than 38 characters is padded to 38; a longer one gets a single space, so a
  // 40-character row becomes 41 before its meaning.
  row.append(row.size() < kColumn ? kColumn - row.size() : 1, ' ');
  return row + parMeaning + "\n";
}

}  // namespace

bool IsHelpRequest(const std::vector<std::string>& parArguments) {
  // Any position counts, so a help flag after a job name still asks for the usage.
  for (const std::string& argument : parArguments)
    for (const char* help : {"--help", "-h", "/?"})
      if (model::IEquals(argument, help)) return true;
  return false;
}

std::string UsageText(const std::string& parExecutablePath) {
  const std::string folder = platform::DirectoryOf(parExecutablePath);
  // The program name is the rest of the path after the part DirectoryOf returns; it also names the
  // .ini, .log and .trace files below.
  const std::string program = parExecutablePath.substr(folder.size());
  // The serve and service usage lines come from their own modules, so this text follows changes to
  // their options.
  return "Usage: " + program + " JOB [OPTIONS]\n" + "   or: " + program + " serve [--listen ADDR:PORT]\n" +
         "   or: " + program + " service install|uninstall\n" +
         "One job per run; its result goes to Return.txt beside the program, the exit code is always 0.\n"
         "\nJobs:\n" +
         Row("/listDevices", "probe the serial ports, list the devices found (JSON)") +
         Row("/getStatus", "read the status and clock of the device") +
         Row("/writeBon:PC:FpNo:Unp:DocId:SCRIPT", "run a receipt script, lines joined by the two characters \\n") +
         Row("/writeBon /input:FILE", "run the receipt script in a UTF-8 file") +
         Row("check", "read-only device check: report ruvex-check-<serial>-<date>.txt") + "Service:\n" + serve::ServeUsage() +
         "  (printers: the serial ports' devices and the TCP devices of the settings; HTTP API in README.md)\n" +
         ServiceCommandUsage() + "Options:\n" +
         Row("/fiscalMemoryNo:N", "use the device with this fiscal-memory number") +
         Row("/output:FILE", "also write the result, short and long form, as UTF-16LE") +
         Row("--data-dir FOLDER", "keep the files below in FOLDER instead (created when missing)") +
         Row("--trace", "also write every exchange with the device to " + program + ".trace") +
         Row("--help, -h, /?", "print this text and do nothing else") + "\nFiles in " + folder + ":\n" +
         Row("Return.txt", "the result of the last run (Windows-1251)") +
         Row("params.txt", "options, read instead of the command line when present") +
         Row(program + ".ini", "settings: device family, port and speed or TCP address") +
         Row(program + ".log", "the log: errors, ports tried, devices found") +
         "\nThe device is the one the settings name, else the first found on the serial ports, which is\n"
         "then remembered; RUVEX_SERIAL_PORTS=port,port,... replaces the list of ports to probe.\n"
         "Documentation: README.md at the top of the Ruvex source tree.\n";
}

}  // namespace app
