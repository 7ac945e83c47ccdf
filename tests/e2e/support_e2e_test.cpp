// What support gets from a shop: the wire trace of a receipt on each family, with no password in it,
// and the device check, which reads and prints nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "e2e_harness.h"
#include "model/text.h"

namespace {

using e2e::kFamilies;
using e2e::TFamily;

// The value of a "Name:   value" line of the report; empty when there is none.
std::string FieldOf(const std::string& report, const std::string& name) {
  const std::size_t at = report.find("\r\n" + name + ":");
  if (at == std::string::npos) return {};
  const std::size_t from = at + name.size() + 3, end = report.find("\r\n", from);
  return model::Trim(report.substr(from, end - from));
}

// Neither as text nor as the hex of its digits.
void ExpectNowhere(const std::string& text, const std::string& secret) {
  std::string hex;
  for (const char c : secret) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%s%02X", hex.empty() ? "" : " ", static_cast<unsigned char>(c));
    hex += pair;
  }
  EXPECT_EQ(text.find(secret), std::string::npos) << secret << " shown in\n" << text;
  EXPECT_EQ(text.find(hex), std::string::npos) << hex << " shown in\n" << text;
}

class SupportE2E : public ::testing::TestWithParam<TFamily> {
protected:
  // A device over TCP; a Tremol asks for a LAN password.
  void Start(const std::vector<std::string>& moreSettings = {}) {
    const TFamily& family = GetParam();
    const bool tremol = std::string(family.Emulated) == "tremol";
    std::vector<std::string> args = {"--family", family.Emulated, "--tcp", "0"};
    if (tremol) args.insert(args.end(), {"--lan-password", "5291"});
    Device = std::make_unique<e2e::TEmulator>(Home.Folder(), family.Emulated, args);
    std::vector<std::string> settings = {"DeviceAuto=0", "ComType=ctTcp", "Ipv4Address=127.0.0.1",
                                         "Ipv4Port=" + std::to_string(Device->TcpPort()),
                                         std::string("FpType=") + family.FpType};
    if (tremol) settings.push_back("LanPassword=5291");
    settings.insert(settings.end(), moreSettings.begin(), moreSettings.end());
    Home.WriteSettings(settings);
  }

  e2e::TRuvexHome Home;
  std::unique_ptr<e2e::TEmulator> Device;
};

TEST_P(SupportE2E, TheTraceOfAReceiptHasEveryFrameAndNoPassword) {
  Start();
  Home.Write("bon.txt",
             "FiscalBonStart;1;8642;\r\n"
             "FiscalBonItem;Хляб;;А;1.20;2\r\n"
             "FiscalBonTotal;;;Cash;5\r\n"
             "FiscalBonEnd\r\n");
  Home.Run({"/writeBon", "/input:" + Home.PathOf("bon.txt"), "--trace"}, {});
  const std::string result = Home.ReturnText();
  ASSERT_EQ(result.substr(0, result.find("\r\nResultText")), "ResultCode: OK\r\nResultType: fprOk") << result;

  const std::string trace = Home.Read("ruvex.trace");
  // Every request the device took is in the trace, answered.
  const std::size_t requests = Device->JournalLines().size();
  EXPECT_GE(e2e::Occurrences(trace, "127.0.0.1:" + std::to_string(Device->TcpPort()) + " > "), requests) << trace;
  EXPECT_GE(e2e::Occurrences(trace, "= fprOk"), requests) << trace;
  EXPECT_NE(trace.find("Хляб"), std::string::npos) << trace;  // decoded from Windows-1251
  EXPECT_NE(trace.find("device took "), std::string::npos) << trace;
  ExpectNowhere(trace, "8642");
  ExpectNowhere(trace, "5291");
  // Off unless asked for.
  std::filesystem::remove(Home.PathOf("ruvex.trace"));
  Home.Run({"/getStatus"}, {});
  EXPECT_FALSE(Home.Exists("ruvex.trace"));
}

TEST_P(SupportE2E, TheCheckWritesItsReportAndPrintsNothing) {
  Start({"Trace=1"});
  const e2e::TRun run = Home.Run({"check"}, {});
  const std::string result = Home.ReturnText();
  EXPECT_EQ(result.substr(0, result.find("\r\nResultText")), "ResultCode: OK\r\nResultType: fprOk") << result;

  const TFamily& family = GetParam();
  std::string name;
  for (const auto& entry : std::filesystem::directory_iterator(Home.Folder()))
    if (entry.path().filename().string().starts_with("ruvex-check-")) name = entry.path().filename().string();
  ASSERT_TRUE(name.starts_with(std::string("ruvex-check-") + family.FpNo + "-")) << name;
  EXPECT_NE(run.Stdout.find(name), std::string::npos) << run.Stdout;
  EXPECT_NE(result.find(name), std::string::npos) << result;
  const std::string report = Home.Read(name);
  EXPECT_EQ(FieldOf(report, "Family"), family.FpType) << report;
  EXPECT_EQ(FieldOf(report, "Device number"), family.FpNo) << report;
  EXPECT_EQ(FieldOf(report, "Receipt open"), "no") << report;
  EXPECT_EQ(FieldOf(report, "Cash sum").find("fpr"), std::string::npos) << report;  // read, not an error
  EXPECT_NE(FieldOf(report, "Clock").find("(computer: "), std::string::npos) << report;
  for (const char* piece : {"[confirms] the status reply", "Trace of the exchanges", "= fprOk"})
    EXPECT_NE(report.find(piece), std::string::npos) << piece << "\n" << report;
  EXPECT_EQ(report.find("[contradicts]"), std::string::npos) << report;
  ExpectNowhere(report, "5291");
  // The check's exchanges also went to the trace file, which the settings switched on.
  EXPECT_NE(Home.Read("ruvex.trace").find("= fprOk"), std::string::npos);
  EXPECT_EQ(Device->Roll(), "");
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, SupportE2E, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

}  // namespace
