#pragma once
// `ruvex check [/fiscalMemoryNo:N]`: the device check (app/serve/device_check.h) as a console job on
// the device the other jobs would use. The report goes beside Return.txt as
// ruvex-check-<serial>-<date>.txt; Return.txt names it.
#include <ostream>
#include <string>
#include <vector>

#include "app/run_environment.h"
#include "support/context.h"
#include "support/settings.h"

namespace app {

// True when the first argument asks for the device check.
bool IsCheckRequest(const std::vector<std::string>& parArguments);

// Errors of the check become an fprUnknownError result in Return.txt; only a failure to write the
// result files leaves this function.
void RunCheckJob(const TRunEnvironment& parEnv, support::TPrgSettings& parSettings, const support::TContext& parContext,
                 std::ostream& parOut);

}  // namespace app
