/*
 * Serves the support routes: a wire-trace switch that takes effect at once and is saved in the
 * settings, and device-check reports written to the data folder. Only the latest report per
 * printer is remembered, in memory. KeepReport updates that list under mGuard, and Reports and
 * Report read it under the same lock, so only names the desk itself wrote can be downloaded.
 * SupportRoute maps /service paths onto these methods and fills the HTTP answer.
 */
#include "app/serve/support_desk.h"

#include <cstdio>
#include <exception>

#include "app/serve/device_check.h"
#include "model/text.h"
#include "platform/files.h"

namespace serve {

nlohmann::ordered_json TSupportDesk::Trace() const { return {{"on", mTrace.On()}, {"file", mTrace.FileName()}}; }

nlohmann::ordered_json TSupportDesk::SwitchTrace(bool parOn) {
  {
    // Switching and saving share one lock, so two concurrent switches cannot leave a stored value
    // different from the one in effect.
    const std::lock_guard<std::mutex> lock(mGuard);
    mTrace.SetOn(parOn);
    // Kept, so that a restart keeps tracing what a technician asked to have traced.
    mSettings.SetValue("Trace", parOn ? "1" : "0", true);
    mSettings.SaveSettings();
  }
  return Trace();
}

std::string TSupportDesk::KeepReport(const std::string& parPrinter, const std::string& parSerial,
                                     const std::string& parReport) {
  const platform::TLocalTime now = mClock.LocalNow();
  const std::string file = CheckReportName(parSerial, now);
  // The file is written before the lock is taken; only the list update is guarded.
  platform::WriteAllBytes(mFolder + file, parReport);
  // 32 bytes fit the 19-character stamp, e.g. "2026-12-13T09:14:04", plus its terminator.
  char written[32];
  std::snprintf(written, sizeof written, "%04d-%02d-%02dT%02d:%02d:%02d", now.Year, now.Month, now.Day, now.Hour,
                now.Minute, now.Second);
  const std::lock_guard<std::mutex> lock(mGuard);
  // A printer's older report stays on disk but drops off the list, so Report no longer serves it.
  mLatest[parPrinter] = {file, written};
  return file;
}

nlohmann::ordered_json TSupportDesk::Reports() const {
  const std::lock_guard<std::mutex> lock(mGuard);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [printer, kept] : mLatest)
    list.push_back({{"printer", printer}, {"file", kept.File}, {"written", kept.Written}});
  return list;
}

std::optional<std::string> TSupportDesk::Report(const std::string& parFile) const {
  {
    // Only a listed name: a path from the request never reaches the file system.
    const std::lock_guard<std::mutex> lock(mGuard);
    bool listed = false;
    for (const auto& [printer, kept] : mLatest) listed = listed || kept.File == parFile;
    if (!listed) return std::nullopt;
  }
  try {
    // Read outside the lock; a file removed meanwhile throws and becomes a 404.
    return platform::ReadAllBytes(mFolder + parFile);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool SupportRoute(TSupportDesk* parDesk, const std::string& parMethod, const std::vector<std::string>& parPath,
                  const std::string& parBody, THttpAnswer& parAnswer) {
  if (!parDesk || parPath.size() < 2 || !model::IEquals(parPath[0], "service")) return false;
  auto json = [&](int parStatus, const nlohmann::ordered_json& parBodyJson) {
    parAnswer.Status = parStatus;
    // Invalid UTF-8 is replaced rather than making dump throw.
    parAnswer.Body = parBodyJson.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return true;
  };
  auto problem = [&](int parStatus, const char* parTitle) {
    return json(parStatus, {{"title", parTitle}, {"status", parStatus}});
  };
  if (parPath.size() == 2 && model::IEquals(parPath[1], "trace")) {
    if (parMethod == "GET") return json(200, parDesk->Trace());
    if (parMethod != "POST") return problem(405, "Method Not Allowed");
    // Parsing without exceptions: a malformed body is discarded, fails is_object and gets the 400.
    const auto body = nlohmann::ordered_json::parse(parBody, nullptr, false);
    if (!body.is_object() || !body.contains("on") || !body["on"].is_boolean())
      return json(400, {{"title", "Bad Request"},
                        {"status", 400},
                        {"errors", {{"on", nlohmann::ordered_json::array({"true or false is required"})}}}});
    return json(200, parDesk->SwitchTrace(body["on"].get<bool>()));
  }
  // Deeper paths such as service/checks/a/b, or service/trace/x, are left to other routes.
  if (!model::IEquals(parPath[1], "checks") || parPath.size() > 3) return false;
  if (parMethod != "GET") return problem(405, "Method Not Allowed");
  if (parPath.size() == 2) return json(200, parDesk->Reports());
  const std::optional<std::string> report = parDesk->Report(parPath[2]);
  if (!report) return problem(404, "Not Found");
  parAnswer.Status = 200;
  parAnswer.Body = *report;
  parAnswer.ContentType = "text/plain; charset=utf-8";
  // The name was already matched against the list, so it is one the desk wrote.
  parAnswer.Headers.emplace_back("Content-Disposition", "attachment; filename=\"" + parPath[2] + "\"");
  return true;
}

}  // namespace serve
