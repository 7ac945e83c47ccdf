/*
 * Starts `ruvex serve` as a child process whose stdout is a pipe, reads its startup lines to learn
 * the URL, and stops it with SIGTERM or SIGKILL. Each request runs curl as another child, with the
 * body and the status code kept in numbered files in the home folder. WaitForJournal blocks on
 * inotify events for an emulator journal. TTill wires one TCP emulator, its settings and a service
 * together, in that order.
 */
#include "serve_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace serve_e2e {

// Exceptions are off, so a body that is not JSON gives nlohmann's discarded value instead of
// throwing.
TJson THttpResult::Json() const { return TJson::parse(Body, nullptr, false); }

TService::TService(const e2e::TRuvexHome& home, const std::vector<std::string>& serialPorts,
                   const std::vector<std::string>& options, int descriptorLimit)
    : mHome(home) {
  const std::vector<std::string> env = e2e::EnvironmentWithPorts(serialPorts);
  int out[2];
  // On failure mPid stays -1, so the destructor, Stop and Kill send no signal.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  std::vector<std::string> command{home.PathOf("ruvex"), "serve", "--listen", "127.0.0.1:0"};
  command.insert(command.end(), options.begin(), options.end());
  // The shell gets the ruvex path as $0 and the rest as $@; exec replaces the shell, so mPid is
  // the service itself and its signals reach it.
  if (descriptorLimit > 0)
    command.insert(command.begin(),
                   {"/bin/sh", "-c", "ulimit -n " + std::to_string(descriptorLimit) + " && exec \"$0\" \"$@\""});
  mPid = e2e::Spawn(command, env, out[1], "");
  ::close(out[1]);
  mOut = out[0];
  // "Listening on http://..." at once, "Printers detected" when the first detection has ended.
  const std::string text = e2e::ReadUntil(mOut, "Printers detected\n", 60000);
  const std::size_t at = text.find("Listening on ");
  if (at == std::string::npos || text.find("Printers detected\n") == std::string::npos) {
    ADD_FAILURE() << "ruvex serve did not start: " << text;
    return;
  }
  mUrl = text.substr(at + 13, text.find('\n', at) - at - 13);
}

TService::~TService() {
  // After Stop or Kill, mPid is -1 and nothing is signalled twice; otherwise an exit code other
  // than 0 within 30 s fails the test.
  if (mPid > 0) {
    ::kill(mPid, SIGTERM);
    EXPECT_EQ(e2e::WaitFor(mPid, 30000), 0) << "ruvex serve did not stop cleanly";
  }
  if (mOut >= 0) ::close(mOut);
}

int TService::Stop() {
  if (mPid <= 0) return -1;
  ::kill(mPid, SIGTERM);
  const int code = e2e::WaitFor(mPid, 30000);
  // The child is already reaped, so the destructor must not signal this pid again.
  mPid = -1;
  return code;
}

void TService::Kill() {
  if (mPid <= 0) return;
  ::kill(mPid, SIGKILL);
  e2e::WaitFor(mPid, 30000);
  mPid = -1;
}

// Each call its own files: requests may go out from several threads at once.
std::string CallName(const char* parWhat) {
  // The counter is shared by every service in the process, so concurrent calls never reuse a file
  // name.
  static std::atomic<int> sCalls{0};
  return std::string("curl.") + std::to_string(++sCalls) + "." + parWhat;
}

THttpResult TService::Curl(std::vector<std::string> args) const {
  const std::string outPath = mHome.PathOf(CallName("out"));
  std::vector<std::string> argv{"curl", "-s", "-o", outPath, "-w", "%{http_code}"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string codePath = outPath + ".code";
  // With this small environment, curl is still found through PATH.
  std::vector<std::string> env{"PATH=/usr/bin:/bin"};
  const pid_t pid = e2e::Spawn(argv, env, -1, codePath);
  THttpResult result;
  // A failed spawn gives Status 0 and an empty body.
  if (pid < 0) return result;
  e2e::WaitFor(pid, 60000);
  // The status is read back from codePath; curl's "000" for no response becomes 0.
  result.Status = std::atoi(fakes::ReadFile(codePath).c_str());
  result.Body = fakes::ReadFile(outPath);
  return result;
}

THttpResult TService::Get(const std::string& path, const std::vector<std::string>& extra) const {
  std::vector<std::string> args = extra;
  args.push_back(mUrl + path);
  return Curl(args);
}

THttpResult TService::Post(const std::string& path, const std::string& body,
                           const std::vector<std::string>& extra) const {
  const std::string bodyName = CallName("body");
  const std::string bodyPath = mHome.PathOf(bodyName);
  mHome.Write(bodyName, body);
  // --data-binary @file sends the file's bytes unchanged, newlines included.
  std::vector<std::string> args{"-X", "POST", "-H", "Content-Type: application/json", "--data-binary", "@" + bodyPath};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(mUrl + path);
  return Curl(args);
}

bool WaitForJournal(const e2e::TEmulator& emulator, const std::string& folder, const std::string& name,
                    const std::string& piece) {
  const auto has = [&] {
    for (const std::string& line : emulator.JournalLines())
      if (line.find(piece) != std::string::npos) return true;
    return false;
  };
  const int watch = ::inotify_init1(IN_CLOEXEC);
  // Without inotify, the journal is checked once.
  if (watch < 0) return has();
  ::inotify_add_watch(watch, (folder + "/" + name + ".journal").c_str(), IN_MODIFY);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Checking after the watch is added means no line written in between is missed.
  bool found = has();
  while (!found) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd in{watch, POLLIN, 0};
    if (left <= 0 || ::poll(&in, 1, static_cast<int>(left)) <= 0) break;
    char events[4096];
    // The events are read only to clear the readiness; the whole journal is searched again.
    if (::read(watch, events, sizeof events) < 0) break;
    found = has();
  }
  ::close(watch);
  return found;
}

std::vector<std::string> TcpPrinterSettings(const std::string& id, const std::string& fpType, int port) {
  return {"FpType." + id + "=" + fpType, "Ipv4Address." + id + "=127.0.0.1",
          "Ipv4Port." + id + "=" + std::to_string(port)};
}

void PrintTo(const TFamily& family, std::ostream* out) { *out << family.FpType; }

TTill::TTill(const std::string& emulated, const std::string& fpType, const std::vector<std::string>& faults,
             const std::vector<std::string>& moreSettings, const std::vector<std::string>& emulatorOptions)
    : Device(Home.Folder(), "till", [&] {
        std::vector<std::string> args{"--family", emulated, "--tcp", "0"};
        for (const std::string& fault : faults) args.insert(args.end(), {"--fault", fault});
        args.insert(args.end(), emulatorOptions.begin(), emulatorOptions.end());
        return args;
      }()) {
  std::vector<std::string> settings{"ServePrinters=till"};
  for (const std::string& line : TcpPrinterSettings("till", fpType, Device.TcpPort())) settings.push_back(line);
  settings.insert(settings.end(), moreSettings.begin(), moreSettings.end());
  // The settings are written before the service starts, so its first detection already sees
  // "till".
  Home.WriteSettings(settings);
  Service = std::make_unique<TService>(Home, std::vector<std::string>{});
}

}  // namespace serve_e2e
