/*
 * Stands in for a service manager where none is registered with. RunAsService returns
 * std::nullopt, so callers run the body as a plain process. InstallService and UninstallService
 * always throw the same message. The folder helpers do real work.
 */
#include "platform/system_service.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace platform {

namespace {

const char* const kNoManager =
    "There is no service manager to register with here: the Debian package brings a systemd unit for the service";

}  // namespace

std::optional<int> RunAsService(const std::string&, const std::function<int(IServiceHost&)>&) { return std::nullopt; }

void InstallService(const std::string&, const std::string&, const std::string&, const std::string&) {
  throw std::runtime_error(kNoManager);
}

void UninstallService(const std::string&, int) { throw std::runtime_error(kNoManager); }

std::string ServiceDataFolder(const std::string& parName) {
  std::string lower = parName;
  // The cast to unsigned char keeps std::tolower defined for bytes above 127. For example,
  // "MyService" gives "/var/lib/myservice/".
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return "/var/lib/" + lower + "/";
}

std::string AsFolder(const std::string& parPath) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(parPath, ec).string();
  // When absolute fails, the path is kept as given.
  if (ec) full = parPath;
  // Exactly one trailing slash: "/x" becomes "/x/" and "/x/" stays as it is.
  return !full.empty() && full.back() == '/' ? full : full + "/";
}

void MakeFolders(const std::string& parPath) {
  std::error_code ec;
  std::filesystem::create_directories(parPath, ec);
  if (ec) throw std::runtime_error("Cannot create the folder \"" + parPath + "\": " + ec.message());
}

}  // namespace platform
