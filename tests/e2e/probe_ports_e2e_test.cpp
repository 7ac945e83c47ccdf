// listDevices over many ports end to end: the ports are probed at the same time, and the device
// list, Return.txt and the log read as a probe of one port after another would write them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "e2e_harness.h"
#include "model/text.h"
#include "platform/pseudo_terminal.h"
#include "script_shop.h"

namespace {

struct TListed {
  std::string Type, Port, FpNo, FpMem;
};

std::string JsonList(const std::vector<TListed>& devices) {
  std::string items;
  for (const TListed& d : devices) {
    std::string port;
    for (char c : d.Port) port += c == '/' ? std::string("\\/") : std::string(1, c);
    items += (items.empty() ? "" : ",") + std::string("{\"deviceType\":\"") + d.Type + "\",\"deviceMemoryNumber\":\"" +
             d.FpMem + "\",\"deviceNumber\":\"" + d.FpNo + "\",\"communicationType\":\"ctSerial\",\"comPort\":\"" +
             port + "\",\"baudRate\":\"9600\",\"ipAddress\":\"\",\"ipPort\":0}";
  }
  return "{\"items\":[" + items + "]}";
}

std::string ListedReturnText(const std::vector<TListed>& devices) {
  return e2e::TReturnTxt{.ResultCode = "OK", .ResultType = "fprOk", .Json = JsonList(devices)}.Text();
}

// The messages of the log in order, without their time stamps.
std::vector<std::string> LogMessages(const e2e::TRuvexHome& home) {
  std::vector<std::string> messages;
  for (const std::string& entry : model::SplitAll(home.Read("ruvex.log"), "\r\n\r\n")) {
    const std::size_t stamp = entry.find("\r\n");
    if (stamp != std::string::npos) messages.push_back(entry.substr(stamp + 2));
  }
  return messages;
}

// Names that sort as listed, for lines whose own paths (/dev/pts/N) sort in no chosen order.
std::vector<std::string> LinkPorts(const e2e::TRuvexHome& home, const std::vector<std::string>& targets) {
  std::vector<std::string> links;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    links.push_back(home.PathOf("tty" + std::to_string(i + 1)));
    std::filesystem::create_symlink(targets[i], links.back());
  }
  return links;
}

std::string CommaList(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// Devices of three families on ports 1, 4 and 8 of eight; nobody answers on the others.
TEST(ProbePortsE2E, DevicesOnThreeOfEightPortsAreListedInPortOrder) {
  e2e::TRuvexHome home;
  e2e::TEmulator daisy(home.Folder(), "daisy", {"--family", "daisy", "--pty"});
  e2e::TEmulator datecs(home.Folder(), "datecs", {"--family", "datecs-b", "--pty"});
  e2e::TEmulator tremol(home.Folder(), "tremol", {"--family", "tremol", "--pty"});
  e2e::TSilentPort silent[5];
  const std::vector<std::string> ports =
      LinkPorts(home, {daisy.Where(), silent[0].Path(), silent[1].Path(), datecs.Where(), silent[2].Path(),
                       silent[3].Path(), silent[4].Path(), tremol.Where()});

  const e2e::TRun run = home.Run({"/listDevices"}, ports);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(e2e::WithoutClock(home.ReturnText()), ListedReturnText({{"Daisy", ports[0], "DY448967", "36607003"},
                                                                    {"DatecsB", ports[3], "DT636414", "02636414"},
                                                                    {"Tremol", ports[7], "ZK133759", "50163145"}}));
  EXPECT_EQ(LogMessages(home), std::vector<std::string>{"Found com ports: 8: " + CommaList(ports)});
  // Each device heard the probes up to its own family's, and then nothing more.
  EXPECT_EQ(daisy.JournalLines().size(), 1u);
  EXPECT_EQ(tremol.JournalLines().size(), 1u);
}

// The far end of a line goes away while its first request is on the way: writing and reading fail
// from then on, and the line cannot be opened at the next speed. That ends the probe of that port
// alone; the log says why at the place a probe of one port after another would.
TEST(ProbePortsE2E, ALineThatHangsUpMidProbeDoesNotHideTheOtherPorts) {
  e2e::TRuvexHome home;
  e2e::TEmulator daisy(home.Folder(), "daisy", {"--family", "daisy", "--pty"});
  auto hangingUp = std::make_unique<platform::TPseudoTerminal>();
  const std::vector<std::string> ports =
      LinkPorts(home, {hangingUp->SlavePath(), home.PathOf("missing"), daisy.Where()});
  std::thread farEnd([&hangingUp] {
    std::uint8_t request[64];
    hangingUp->Read(request, sizeof request, 30000);
    hangingUp.reset();
  });

  const e2e::TRun run = home.Run({"/listDevices"}, ports);
  farEnd.join();
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(e2e::WithoutClock(home.ReturnText()), ListedReturnText({{"Daisy", ports[2], "DY448967", "36607003"}}));
  EXPECT_EQ(LogMessages(home),
            (std::vector<std::string>{
                "Found com ports: 3: " + CommaList(ports),
                "Port " + ports[0] + " skipped: Cannot open serial port " + ports[0] + ": No such file or directory",
                "Port " + ports[1] + " skipped: Cannot open serial port " + ports[1] + ": No such file or directory"}));
}

}  // namespace
