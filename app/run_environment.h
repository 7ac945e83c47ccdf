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

  std::string SettingsFileName() const { return ExecutablePath + ".ini"; }
  std::string LogFileName() const { return ExecutablePath + ".log"; }
};

}  // namespace app
