#pragma once
// The run flow: read the options, do one job (device list, status, receipt script) and write its
// result to Return.txt beside the executable and, when asked, to the output file.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model/fp_result.h"
#include "support/context.h"
#include "support/settings.h"

namespace app {

// What the process gets from its surroundings; the program fills it from the platform, tests from a temp folder.
struct TRunEnvironment {
  std::string ExecutablePath;          // full path of the executable
  std::string ExecutableFolder;        // its folder, with a trailing separator
  std::vector<std::string> Arguments;  // command-line arguments 1..N
  std::string ComputerName;            // lower case; may be empty
  std::ostream* Out = nullptr;         // standard output
  // Where the settings, log, task journal and Return.txt go, with a trailing separator; empty: the
  // executable's folder. Their names are the same in either place.
  std::string DataFolder;

  std::string SettingsFileName() const { return FileBase() + ".ini"; }
  std::string LogFileName() const { return FileBase() + ".log"; }
  std::string TaskJournalFileName() const { return FileBase() + ".tasks"; }
  std::string ResultFolder() const { return DataFolder.empty() ? ExecutableFolder : DataFolder; }

private:
  std::string FileBase() const {
    return DataFolder.empty() ? ExecutablePath : DataFolder + ExecutablePath.substr(ExecutableFolder.size());
  }
};

// Runs one job with the services of parContext, whose settings are parSettings; a device found by a
// probe is remembered in parSettings (the caller saves them). Errors of the job become an
// fprUnknownError result; only a failure to write the result files leaves this function.
void RunJob(const TRunEnvironment& parEnv, support::TPrgSettings& parSettings, const support::TContext& parContext);

// fprOk with the JSON list of the devices found on the serial ports.
std::unique_ptr<model::TFpResult> BuildDeviceListResult(const support::TContext& parContext);

// The short form in the ANSI code page, no byte-order mark, as parFolder + "Return.txt".
void WriteReturnFile(const std::string& parFolder, const model::TFpResult& parResult);

// text as UTF-16 little-endian preceded by FF FE; the file is created or truncated.
void WriteUtf16File(const std::string& parPath, const std::string& parText);

}  // namespace app
