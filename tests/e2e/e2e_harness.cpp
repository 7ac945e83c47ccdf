/*
 * Starts child processes and watches them for the end-to-end tests: the emulator, whose first
 * output line says where it serves, and a private copy of the program run in its own folder. Spawn
 * gives each child a fixed stdin of /dev/null and chosen stdout and stderr. WaitFor bounds how
 * long the test waits for a child to exit. TEmulator starts the emulator in its constructor and
 * expects it to exit with 0 after SIGTERM in its destructor. TRuvexHome::Run sets
 * RUVEX_SERIAL_PORTS from the given list, and the other helpers read that folder's files or build
 * the expected Return.txt text.
 */
#include "e2e_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "model/text.h"
#include "platform/code_page.h"
#include "platform/system.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

namespace {

// The pointers point into the strings' own buffers, so texts must outlive the result and stay
// unchanged. The trailing nullptr is the terminator that exec-style argument and environment
// arrays need.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

std::vector<std::string> ThisEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

}  // namespace

// The child's stdout is either a dup of outFd or outPath truncated. Stderr goes to errPath only
// when one is given; otherwise the child inherits the test's stderr. On failure a test failure is
// recorded and -1 is returned.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, int outFd, const std::string& outPath,
            const std::string& errPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!errPath.empty())
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args = Pointers(argv);
  std::vector<char*> envp = Pointers(env);
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno, which is why strerror takes
  // failed.
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(failed);
    return -1;
  }
  return pid;
}

// Returns the child's exit code, or -1 when it was killed by a signal or ran past timeoutMs. If no
// pidfd can be opened, it waits with no time limit.
int WaitFor(pid_t pid, int timeoutMs) {
  // A pidfd becomes readable when the child ends: no spinning.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd done{pidfd, POLLIN, 0};
    int ready = ::poll(&done, 1, timeoutMs);
    ::close(pidfd);
    // The child is reaped after SIGKILL so that it does not linger as a zombie.
    if (ready == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "a child process did not finish within " << timeoutMs << " ms";
      return -1;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns everything read, which may run past the marker. It also returns early on timeout, end of
// file or error, so callers must check for the marker themselves.
std::string ReadUntil(int fd, const std::string& until, int timeoutMs) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (text.find(until) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd in{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&in, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// For example, the name "daisy" in folder f gives f/daisy.journal, f/daisy.roll and
// f/daisy.stderr. The journal and roll options are appended after the caller's arguments.
TEmulator::TEmulator(const std::string& folder, const std::string& name, std::vector<std::string> args) {
  mJournalPath = folder + "/" + name + ".journal";
  mRollPath = folder + "/" + name + ".roll";
  mErrorPath = folder + "/" + name + ".stderr";
  std::vector<std::string> command;
  command.reserve(args.size() + 5);
  command.emplace_back(RUVEX_EMU_EXE);
  for (std::string& arg : args) command.push_back(std::move(arg));
  for (const std::string& option : {std::string("--journal"), mJournalPath, std::string("--roll"), mRollPath})
    command.push_back(option);
  args = std::move(command);

  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  // The parent closes its write end right away, so ReadUntil sees end of file if the emulator dies
  // before printing.
  mPid = Spawn(args, ThisEnvironment(), out[1], "", mErrorPath);
  ::close(out[1]);
  if (mPid < 0) {
    ::close(out[0]);
    return;
  }

  // The first line says where the device serves; nothing else is read from the pipe, and the
  // emulator ignores a closed pipe, so its roll goes to the file.
  std::string line = ReadUntil(out[0], "\n", 10000);
  ::close(out[0]);
  line = line.substr(0, line.find('\n'));
  if (line.rfind("PTY ", 0) == 0 || line.rfind("TCP ", 0) == 0) {
    mWhere = line.substr(4);
  } else {
    ADD_FAILURE() << "ruvex-emu did not start: \"" << line << "\" " << fakes::ReadFile(mErrorPath);
  }
}

// Does nothing when the emulator never started. A timeout or a nonzero exit fails the test and
// includes the emulator's stderr in the message.
TEmulator::~TEmulator() {
  if (mPid <= 0) return;
  ::kill(mPid, SIGTERM);
  int code = WaitFor(mPid, 10000);
  EXPECT_EQ(code, 0) << "ruvex-emu did not stop cleanly: " << fakes::ReadFile(mErrorPath);
}

int TEmulator::TcpPort() const {
  std::size_t colon = mWhere.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(mWhere.c_str() + colon + 1);
}

std::vector<std::string> TEmulator::JournalLines() const {
  std::vector<std::string> lines = model::SplitAll(fakes::ReadFile(mJournalPath), "\n");
  // A final newline would leave an empty last piece, and that piece is dropped.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string TEmulator::Roll() const { return fakes::ReadFile(mRollPath); }

TRuvexHome::TRuvexHome() {
  // A copy, not a link: the program finds its folder through its own resolved path.
  fs::copy_file(RUVEX_EXE, PathOf("ruvex"));
}

// Stdout goes to stdout.txt in the home folder, and stderr is inherited. If the spawn fails, the
// returned TRun keeps its default values.
TRun TRuvexHome::Run(const std::vector<std::string>& args, const std::vector<std::string>& serialPorts,
                     int timeoutMs) const {
  std::vector<std::string> argv{PathOf("ruvex")};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = EnvironmentWithPorts(serialPorts);

  const std::string stdoutPath = PathOf("stdout.txt");
  const pid_t pid = Spawn(argv, env, -1, stdoutPath);
  TRun run;
  if (pid < 0) return run;
  run.ExitCode = WaitFor(pid, timeoutMs);
  run.Stdout = fakes::ReadFile(stdoutPath);
  return run;
}

// Return.txt is converted from the ANSI code page so that tests can compare its Cyrillic text as
// UTF-8.
std::string TRuvexHome::ReturnText() const { return platform::AnsiToUtf8(Read("Return.txt")); }

std::string TRuvexHome::Read(const std::string& name) const { return fakes::ReadFile(PathOf(name)); }

bool TRuvexHome::Exists(const std::string& name) const { return fs::exists(PathOf(name)); }

void TRuvexHome::Write(const std::string& name, const std::string& bytes) const {
  fakes::WriteFile(PathOf(name), bytes);
}

void TRuvexHome::WriteSettings(const std::vector<std::string>& lines) const {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  Write("ruvex.ini", text);
}

// Any inherited RUVEX_SERIAL_PORTS entry is dropped (19 is the length of its prefix) and exactly
// one is added. For example, {"a","b"} becomes "RUVEX_SERIAL_PORTS=a,b", and an empty list leaves
// the value empty.
std::vector<std::string> EnvironmentWithPorts(const std::vector<std::string>& serialPorts) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "RUVEX_SERIAL_PORTS=", 19) != 0) env.emplace_back(*e);
  std::string ports;
  for (const std::string& port : serialPorts) ports += (ports.empty() ? "" : ",") + port;
  env.push_back("RUVEX_SERIAL_PORTS=" + ports);
  return env;
}

std::string ComputerName() { return model::AsciiLower(platform::HostName()); }

std::size_t Occurrences(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  // The search restarts one byte after each match, so overlapping matches count: "aa" occurs twice
  // in "aaa".
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

std::string ResultHead(const std::string& returnText) {
  // When there is no ResultText line, substr with npos returns the whole text.
  return returnText.substr(0, returnText.find("\r\nResultText"));
}

// The fields come in a fixed order, each ending in CRLF. "FpMem:" has no space after its colon,
// which is how the tests look that line up.
std::string TReturnTxt::Text() const {
  return "ResultCode: " + ResultCode + "\r\nResultType: " + ResultType + "\r\nResultText: " + ResultText +
         "\r\nStatusCode: " + StatusCode + "\r\nStatusText: " + StatusText + "\r\nStatusErrors: " + StatusErrors +
         "\r\nFpNo: " + FpNo + "\r\nFpMem:" + FpMem + "\r\nFpBonNo: " + FpBonNo + "\r\nFpIsBonOpen: " + FpIsBonOpen +
         "\r\nFpDateTime: " + FpDateTime + "\r\nJson: " + Json + "\r\n";
}

}  // namespace e2e
