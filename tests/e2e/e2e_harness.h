#pragma once
// End-to-end harness: the built ruvex copied into a fresh folder (its Return.txt, settings, log and
// params.txt live beside the executable), emulated devices started as child processes, and runs of
// ruvex with chosen arguments and environment. POSIX only.
#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fakes/temp_dir.h"
#include "platform/pseudo_terminal.h"

namespace e2e {

// A running ruvex-emu; stopped with SIGTERM and reaped when destroyed.
class TEmulator {
public:
  // Starts ruvex-emu with these arguments and waits for its first line ("PTY path" or
  // "TCP host:port"). Journal and roll files go into folder. Fails the test when it does not start.
  TEmulator(const std::string& folder, const std::string& name, std::vector<std::string> args);
  ~TEmulator();
  TEmulator(const TEmulator&) = delete;
  TEmulator& operator=(const TEmulator&) = delete;

  // The slave path of a pseudo-terminal, or "host:port".
  const std::string& Where() const { return mWhere; }
  int TcpPort() const;
  std::vector<std::string> JournalLines() const;
  std::string Roll() const;

private:
  pid_t mPid = -1;
  std::string mWhere;
  std::string mJournalPath, mRollPath, mErrorPath;
};

// A pseudo-terminal nobody answers on: a serial port without a device.
class TSilentPort {
public:
  const std::string& Path() const { return mPty.SlavePath(); }

private:
  platform::TPseudoTerminal mPty;
};

struct TRun {
  int ExitCode = -1;
  std::string Stdout;
};

// A temporary folder with a copy of ruvex in it; removed with everything in it when destroyed.
class TRuvexHome {
public:
  TRuvexHome();

  std::string Folder() const { return mFolder.Path(); }
  std::string PathOf(const std::string& name) const { return mFolder.File(name); }
  // Runs ruvex and waits for it (at most timeoutMs; then it is killed and the test fails).
  // RUVEX_SERIAL_PORTS is always set, so no real serial port is ever probed.
  TRun Run(const std::vector<std::string>& args, const std::vector<std::string>& serialPorts,
           int timeoutMs = 60000) const;

  // Return.txt decoded from Windows-1251.
  std::string ReturnText() const;
  std::string Read(const std::string& name) const;  // raw bytes; empty when missing
  bool Exists(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  // The settings file (ruvex.ini) with these lines, CR LF after each.
  void WriteSettings(const std::vector<std::string>& lines) const;

private:
  fakes::TTempDir mFolder{"e2e"};
};

// This process's environment with RUVEX_SERIAL_PORTS naming exactly these ports (none: no port),
// so that a ruvex started with it never probes a real serial port.
std::vector<std::string> EnvironmentWithPorts(const std::vector<std::string>& serialPorts);
// Starts a program (looked up on PATH when argv[0] names no folder) with standard input from
// /dev/null, standard output to outFd or else the file outPath, standard error to errPath when one
// is given. -1, and a test failure, when it cannot start.
pid_t Spawn(std::vector<std::string> argv, std::vector<std::string> env, int outFd, const std::string& outPath,
            const std::string& errPath = "");
// Waits for the child at most timeoutMs (then kills it and fails the test); its exit code, or -1
// when it did not exit normally.
int WaitFor(pid_t pid, int timeoutMs);
// Reads from fd until the text read holds until, the other end closes or timeoutMs pass.
std::string ReadUntil(int fd, const std::string& until, int timeoutMs);
// The computer name as ruvex uses it in per-computer settings keys.
std::string ComputerName();
// How often piece occurs in text (a receipt on the paper roll, a log line).
std::size_t Occurrences(const std::string& text, const std::string& piece);
// The first two lines of a Return.txt text: "ResultCode: ...\r\nResultType: ...".
std::string ResultHead(const std::string& returnText);
// The Return.txt of a result as WithoutClock leaves it: the twelve lines in order, CR LF after each.
// What a test does not name is empty; the receipt is closed and the clock reads "*".
struct TReturnTxt {
  std::string ResultCode{}, ResultType{}, ResultText{}, StatusCode{}, StatusText{}, StatusErrors{}, FpNo{}, FpMem{},
      FpBonNo{}, FpIsBonOpen = "0", FpDateTime = "*", Json{};
  std::string Text() const;
};

// Each family as the emulator plays it by default: its name there, its FpType in the settings and the
// device number it reports.
struct TFamily {
  const char* Emulated;
  const char* FpType;
  const char* FpNo;
};
inline void PrintTo(const TFamily& family, std::ostream* out) { *out << family.FpType; }
inline constexpr TFamily kFamilies[] = {
    {"daisy", "Daisy", "DY448967"},      {"datecs-a", "DatecsA", "DT517985"}, {"datecs-b", "DatecsB", "DT636414"},
    {"datecs-c", "DatecsC", "DT279013"}, {"eltrade", "Eltrade", "ED311662"},  {"tremol", "Tremol", "ZK133759"},
};

}  // namespace e2e
