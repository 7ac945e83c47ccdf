#pragma once
// The short usage that `ruvex --help` (also -h, /?) prints instead of running a job.
#include <string>
#include <vector>

namespace app {

// True when an argument asks for the usage: --help, -h or /? (letters in any case).
bool IsHelpRequest(const std::vector<std::string>& parArguments);

// The usage text, naming the program's files by their full paths.
std::string UsageText(const std::string& parExecutablePath);

}  // namespace app
