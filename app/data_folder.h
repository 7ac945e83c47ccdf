#pragma once
// The --data-dir option: the folder for the settings, log, task journal and the exchange files
// (params.txt, Return.txt), for the console jobs and the service alike.
#include <optional>
#include <string>
#include <vector>

namespace app {

// Takes "--data-dir FOLDER" or "--data-dir=FOLDER" out of parArguments, wherever it stands, and
// returns FOLDER; std::nullopt when the option is not there. Throws std::invalid_argument when
// no folder follows or the option is given twice.
std::optional<std::string> TakeDataFolderOption(std::vector<std::string>& parArguments);

// Takes every "--trace" out of parArguments; whether there was one.
bool TakeTraceOption(std::vector<std::string>& parArguments);

}  // namespace app
