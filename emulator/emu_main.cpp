// ruvex-emu: one emulated fiscal device on a pseudo-terminal, a serial port or a loopback TCP port.
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/emu_device.h"
#include "emulator/emu_options.h"
#include "emulator/emu_server.h"
#include "emulator/family_registry.h"
#include "emulator/lan_gate.h"
#include "platform/system.h"

namespace {

// Raised by the stop-request handler and polled by Serve; being a global lets the handler reach
// it.
std::atomic<bool> gStop{false};

std::unique_ptr<emulator::IEmuLine> OpenLine(const emulator::TEmuOptions& options, bool lan) {
  switch (options.Transport) {
    case emulator::TEmuOptions::TTransport::Tcp:
      // With a Tremol LAN gate, a second connection is answered by AnswerOther instead of
      // replacing the first.
      return lan ? emulator::OpenTcpLine(options.TcpPort, emulator::TLanGate::AnswerOther)
                 : emulator::OpenTcpLine(options.TcpPort);
    case emulator::TEmuOptions::TTransport::Serial: return emulator::OpenSerialLine(options.SerialPort, options.Baud);
    // Pty falls out of the switch to the return below, which also covers any value not listed.
    case emulator::TEmuOptions::TTransport::Pty: break;
  }
  return emulator::OpenPtyLine();
}

void WriteFlushed(std::FILE* file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

// Where the paper roll or the journal goes: a file, written byte for byte on every system (its
// name is UTF-8), or standard output.
class TSink {
public:
  // An empty path leaves the file closed, so Write goes to standard output. The path's bytes are
  // read as UTF-8 through u8string, and an existing file is overwritten.
  TSink(const std::string& path, const char* what) {
    if (path.empty()) return;
    mFile.open(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary | std::ios::trunc);
    if (!mFile) throw std::runtime_error(std::string("cannot write the ") + what + " " + path);
  }
  void Write(const std::string& text) {
    if (!mFile.is_open()) return WriteFlushed(stdout, text);
    mFile.write(text.data(), static_cast<std::streamsize>(text.size()));
    mFile.flush();
  }

private:
  std::ofstream mFile;
};

int Run(const emulator::TEmuOptions& options) {
  // Dereferenced without a check; ParseEmuOptions stores only a name that FindFamily returned.
  const emulator::TFamilyInfo& family = *emulator::FindFamily(options.Family);
  TSink roll(options.RollPath, "paper roll");
  std::optional<TSink> journal;
  // Without --journal, journalSink stays empty and the device writes no journal lines.
  if (!options.JournalPath.empty()) journal.emplace(options.JournalPath, "journal");

  emulator::TDeviceSetup setup;
  setup.Identity = family.Defaults;
  if (options.FpNo) setup.Identity.FpNo = *options.FpNo;
  if (options.FpMem) setup.Identity.FpMem = *options.FpMem;
  if (options.Model) setup.Identity.Model = *options.Model;
  setup.ClockOffsetSeconds = options.ClockOffsetSeconds;
  setup.LastReceiptNo = options.LastReceiptNo;
  setup.NoInvoiceRange = options.NoInvoiceRange;
  // Captures roll by reference; roll lives until Run returns, after Serve has finished.
  setup.Printer = [&roll](const std::string& text) { roll.Write(text); };

  emulator::TEmuDevice::TJournal journalSink;
  if (journal) journalSink = [&journal](const std::string& line) { journal->Write(line + "\n"); };
  emulator::TEmuDevice device(family.Create(setup), options.Faults, journalSink, options.Session);

  // A Tremol on the network has a LAN interface of its own in front of the device.
  std::optional<emulator::TLanGate> gate;
  // The gate exists only for a Tremol served on TCP, the same pair ParseEmuOptions requires for
  // --lan-password.
  if (options.Family == "tremol" && options.Transport == emulator::TEmuOptions::TTransport::Tcp)
    gate.emplace(options.LanPassword, journalSink);

  // The stop handler is installed before the line opens, so a stop request during Serve ends the
  // loop through gStop.
  emulator::RaiseOnStopRequest(gStop);
  // An answer due 20 ms after its request leaves after 20 ms, as the journal's device-ms says.
  platform::WakeOnTime();
  std::unique_ptr<emulator::IEmuLine> line = OpenLine(options, gate.has_value());
  WriteFlushed(stdout, line->Where() + "\n");
  // Blocks until gStop is raised.
  emulator::Serve(*line, device, gStop, gate ? &*gate : nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  emulator::TEmuOptions options;
  try {
    // Usage errors exit with 2 and a hint to see the help text.
    options = emulator::ParseEmuOptions(args);
  } catch (const emulator::EUsageError& error) {
    std::fprintf(stderr, "ruvex-emu: %s\nTry 'ruvex-emu --help' for more information.\n", error.what());
    return 2;
  }
  // Help is checked only after parsing, so a bad option fails even next to --help.
  if (options.Help) {
    std::fputs(emulator::UsageText().c_str(), stdout);
    return 0;
  }
  try {
    return Run(options);
  } catch (const emulator::EFaultRuleError& error) {
    std::fprintf(stderr, "ruvex-emu: %s\n", error.what());
    return 2;
  } catch (const emulator::ESettingsError& error) {
    std::fprintf(stderr, "ruvex-emu: %s\n", error.what());
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ruvex-emu: %s\n", error.what());
    return 1;
  }
}
