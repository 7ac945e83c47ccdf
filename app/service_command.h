#pragma once
// `ruvex service install|uninstall`: registers the HTTP service with the operating system's service
// manager by hand, or removes it (the MSI does the same through its own tables).
#include <string>
#include <vector>

#include "app/run_job.h"

namespace app {

// True when the first argument is "service".
bool IsServiceCommand(const std::vector<std::string>& parArguments);

// Runs the command; returns 0, or 2 for a bad command or one the system refused (the reason is printed).
int RunServiceCommand(const TRunEnvironment& parEnv);

// The usage lines, for --help.
std::string ServiceCommandUsage();

}  // namespace app
