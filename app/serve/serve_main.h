#pragma once
// `ruvex serve [--listen ADDR:PORT]`: the HTTP service, the same executable as the console jobs.
#include <string>
#include <vector>

#include "app/run_environment.h"

namespace serve {

// True when the first argument asks for the service.
bool IsServeRequest(const std::vector<std::string>& parArguments);

// Runs the service until SIGINT or SIGTERM; returns the exit code (0, or 2 for bad options and a
// listening address that cannot be had).
int RunServe(const app::TRunEnvironment& parEnv);

// The usage lines of the service, for --help.
std::string ServeUsage();

}  // namespace serve
