#pragma once
// What the service offers support: the wire-trace switch and the device checks' reports, kept in
// the service's data folder, the latest of each printer offered for download on the page. Routes:
//   GET  /service/trace             {"on", "file"}
//   POST /service/trace             {"on": true|false}: switched at once and kept as Trace=1|0
//   GET  /service/checks            [{"printer", "file", "written"}], the latest report of each printer
//   GET  /service/checks/{file}     the report (text/plain), offered as a download
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/serve/router.h"
#include "platform/clock.h"
#include "support/settings.h"
#include "support/wire_trace.h"

namespace serve {

class TSupportDesk {
public:
  // All must outlive the desk; parFolder ends with a separator.
  TSupportDesk(support::TTraceFile& parTrace, support::TPrgSettings& parSettings, std::string parFolder,
               const platform::IClock& parClock)
      : mTrace(parTrace), mSettings(parSettings), mFolder(std::move(parFolder)), mClock(parClock) {}

  nlohmann::ordered_json Trace() const;
  nlohmann::ordered_json SwitchTrace(bool parOn);
  // Writes the printer's report (ruvex-check-<serial>-<date>.txt) and returns its file name.
  std::string KeepReport(const std::string& parPrinter, const std::string& parSerial, const std::string& parReport);
  nlohmann::ordered_json Reports() const;
  // The report's bytes when it is one of those listed; otherwise nothing.
  std::optional<std::string> Report(const std::string& parFile) const;

private:
  struct TKept {
    std::string File, Written;
  };
  support::TTraceFile& mTrace;
  support::TPrgSettings& mSettings;
  std::string mFolder;
  const platform::IClock& mClock;
  mutable std::mutex mGuard;
  std::map<std::string, TKept> mLatest;  // by printer id
};

// Answers the desk's routes into parAnswer; false, and parAnswer untouched, for every other path
// (and for all of them when there is no desk).
bool SupportRoute(TSupportDesk* parDesk, const std::string& parMethod, const std::vector<std::string>& parPath,
                  const std::string& parBody, THttpAnswer& parAnswer);

}  // namespace serve
