#pragma once
// The run flow: read the options, do one job (device list, status, receipt script) and write its
// result to Return.txt beside the executable and, when asked, to the output file.
#include <memory>
#include <string>

#include "app/run_environment.h"
#include "model/fp_result.h"
#include "support/context.h"
#include "support/settings.h"

namespace app {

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
