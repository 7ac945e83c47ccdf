#pragma once
// `ruvex serve [--listen ADDR:PORT]`: the HTTP service, the same executable as the console jobs.
#include <string>
#include <vector>

#include "app/run_environment.h"

namespace serve {

// The name the service is registered under with the operating system's service manager.
constexpr const char* kServiceName = "Ruvex";

// True when the first argument asks for the service.
bool IsServeRequest(const std::vector<std::string>& parArguments);

// Runs the service until SIGINT or SIGTERM, or with --service until the service manager stops it;
// returns the exit code (0, or 2 for bad options and a listening address that cannot be had).
// Under the service manager the files are in its data folder unless parEnv names another.
int RunServe(const app::TRunEnvironment& parEnv);

// The usage lines of the service, for --help.
std::string ServeUsage();

}  // namespace serve
