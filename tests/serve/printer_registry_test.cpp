// The printers the settings name: TCP and serial ones by id, and what is wrong with those that name
// no address; a port excluded while a detection probes the ports does not come back with its list.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/serve/printer_registry.h"

namespace {

using model::TFpDeviceType;

// Wraps `ConfiguredPrinters` with a lookup that returns an empty string for any key not in the
// map, so a missing setting reads the same as one set to nothing; `problems` collects the reasons
// for printers that are left out.
std::vector<serve::TConfiguredPrinter> Configured(const std::map<std::string, std::string>& keys,
                                                  std::vector<std::string>& problems) {
  return serve::ConfiguredPrinters(
      [&](const std::string& key) {
        const auto at = keys.find(key);
        return at == keys.end() ? std::string() : at->second;
      },
      problems);
}

TEST(ConfiguredPrinters, SerialAndTcpPrintersByIdTheSpeedReadOnce) {
  std::vector<std::string> problems;
  // The id list has blanks around its commas, yet the ids come back as "front", "back" and "till"
  // in the order they are named.
  const auto printers = Configured({{"ServePrinters", "front, back,till"},
                                    {"FpType.front", "Eltrade"},
                                    {"ComPort.front", "/dev/ttyUSB0"},
                                    {"ComBaudRate.front", "115200"},
                                    {"FpType.back", "DatecsC"},
                                    {"Ipv4Address.back", "127.0.0.1"},
                                    {"Ipv4Port.back", "4999"},
                                    {"FpType.till", "Daisy"},
                                    {"ComPort.till", "COM3"},
                                    {"ComBaudRate.till", "Custom"}},
                                   problems);
  // gtest builds the failure message only when the check fails, that is when `problems` has an
  // entry, so `front()` always has an element to return.
  EXPECT_TRUE(problems.empty()) << problems.front();
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].Id, "front");
  EXPECT_FALSE(printers[0].Address.Tcp);
  EXPECT_EQ(printers[0].Address.Family, TFpDeviceType::Eltrade);
  EXPECT_EQ(printers[0].Address.ComPort, "/dev/ttyUSB0");
  EXPECT_EQ(printers[0].Address.BaudRate, 115200);
  EXPECT_TRUE(printers[1].Address.Tcp);
  EXPECT_EQ(printers[1].Address.Host, "127.0.0.1");
  EXPECT_EQ(printers[1].Address.TcpPort, 4999);
  // "Custom" for the till's speed gives 9600 and records no problem, while a number such as
  // "12345" is reported as a problem in the next test.
  EXPECT_EQ(printers[2].Address.BaudRate, 9600);
}

// Each case names a single printer "a" whose settings are incomplete or wrong, and expects no
// printers and exactly that one problem text.
TEST(ConfiguredPrinters, APrinterWithoutAnAddressIsLeftOutWithTheReason) {
  const struct {
    std::map<std::string, std::string> Keys;
    const char* Problem;
  } cases[] = {
      {{{"FpType.a", "Eltrade"}, {"ComPort.a", "COM1"}, {"ComBaudRate.a", "12345"}},
       "Printer a: no serial speed (\"12345\")"},
      {{{"FpType.a", "Eltrade"}, {"ComPort.a", "COM1"}}, "Printer a: no serial speed (\"\")"},
      {{{"FpType.a", "Frobnitz"}, {"ComPort.a", "COM1"}, {"ComBaudRate.a", "9600"}},
       "Printer a: unknown device family \"Frobnitz\""},
      {{{"FpType.a", "Daisy"}, {"Ipv4Address.a", "127.0.0.1"}}, "Printer a: no TCP address (\"127.0.0.1\", port \"\")"},
  };
  for (const auto& c : cases) {
    auto keys = c.Keys;
    // Added to every case so that each map holds only the keys of printer "a".
    keys["ServePrinters"] = "a";
    std::vector<std::string> problems;
    EXPECT_TRUE(Configured(keys, problems).empty()) << c.Problem;
    EXPECT_EQ(problems, std::vector<std::string>{c.Problem});
  }
}

// One device on a serial port; the settings are changed while the ports are probed.
class TOneSerialDevice final : public serve::IDeviceJobs {
public:
  // Stays null for the first detection; once set, listing the ports rewrites the exclusion list,
  // as a settings change made during the probe would.
  std::vector<std::string>* ExcludedMeanwhile = nullptr;
  std::vector<serve::TKnownDevice> ListSerialDevices(const std::vector<std::string>&, int) override {
    // The exclusion is written in upper case while the device reports "com3", and the port is
    // still left out, so the match does not depend on letter case.
    if (ExcludedMeanwhile) *ExcludedMeanwhile = {"COM3"};
    serve::TKnownDevice device;
    device.Address.ComPort = "com3";
    device.FpNo = "DY448967";
    return {device};
  }
  // Identification fails and status and run return empty outcomes, so only the listed device takes
  // part in detection.
  bool Identify(serve::TDeviceAddress&, serve::TKnownDevice&) override { return false; }
  serve::TDeviceOutcome Status(serve::TDeviceAddress&) override { return {}; }
  serve::TDeviceOutcome Run(serve::TDeviceAddress&, const model::TOperationList&) override { return {}; }
};

TEST(PrinterRegistryTest, APortExcludedWhileTheProbeRunsIsNotServed) {
  std::vector<std::string> excluded;
  std::vector<std::string> log;
  TOneSerialDevice jobs;
  serve::TPrinterRegistry registry(jobs, {}, [&](const std::string& line) { log.push_back(line); });
  // The lambda copies `excluded` at each call, and the list is still empty when the probe starts,
  // so the second detection drops the port only if the policy is read again after the listing.
  registry.SetPolicy([&] { return serve::TDetectionPolicy{true, excluded, 0}; });

  ASSERT_TRUE(registry.Detect());
  // The device reported "DY448967", yet it is found under the lower-case id, which is also the
  // form the log line uses.
  EXPECT_NE(registry.Find("dy448967"), nullptr);

  jobs.ExcludedMeanwhile = &excluded;
  ASSERT_TRUE(registry.Detect());
  EXPECT_EQ(registry.Find("dy448967"), nullptr);
  // The printer found by the first detection is removed, not kept from the earlier result.
  EXPECT_TRUE(registry.All().empty());
  EXPECT_NE(std::find(log.begin(), log.end(), "Printer dy448967 at com3 is left out: its port is excluded"), log.end());
}

}  // namespace
