#pragma once
// What the process gets from its surroundings; the program fills it from the platform, tests from
// a temp folder. The console's jobs and the service both start from it.
#include <ostream>
#include <string>
#include <vector>

namespace app {

struct TRunEnvironment {
  std::string ExecutablePath;          // full path of the executable
  std::string ExecutableFolder;        // its folder, with a trailing separator
  std::vector<std::string> Arguments;  // command-line arguments 1..N
  std::string ComputerName;            // lower case; may be empty
  std::ostream* Out = nullptr;         // standard output
  // Where the settings, log, task journal and Return.txt go, with a trailing separator; empty: the
  // executable's folder. Their names are the same in either place.
  std::string DataFolder;
  // --trace: this run writes the wire trace whatever the settings say.
  bool Trace = false;

  std::string SettingsFileName() const { return FileBase() + ".ini"; }
  std::string LogFileName() const { return FileBase() + ".log"; }
  std::string TraceFileName() const { return FileBase() + ".trace"; }
  std::string TaskJournalFileName() const { return FileBase() + ".tasks"; }
  std::string ResultFolder() const { return DataFolder.empty() ? ExecutableFolder : DataFolder; }

private:
  std::string FileBase() const {
    return DataFolder.empty() ? ExecutablePath : DataFolder + ExecutablePath.substr(ExecutableFolder.size());
  }
};

}  // namespace app
