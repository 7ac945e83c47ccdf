// The printers the settings name: TCP and serial ones by id, and what is wrong with those that name
// no address.
#include <gtest/gtest.h>

#include <map>

#include "app/serve/printer_registry.h"

namespace {

using model::TFpDeviceType;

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
  EXPECT_EQ(printers[2].Address.BaudRate, 9600);
}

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
    keys["ServePrinters"] = "a";
    std::vector<std::string> problems;
    EXPECT_TRUE(Configured(keys, problems).empty()) << c.Problem;
    EXPECT_EQ(problems, std::vector<std::string>{c.Problem});
  }
}

}  // namespace
