// A line that hands every request back before the device's reply (some serial converters and USB
// ports do): discovery, status and a receipt work as on a clean line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

struct TFamily {
  const char* Name;
  const char* Emulated;
  const char* FpNo;
};

void PrintTo(const TFamily& family, std::ostream* out) { *out << family.Name; }

class EchoE2E : public ::testing::TestWithParam<TFamily> {};

TEST_P(EchoE2E, StatusAndAReceiptBehindAnEchoingLine) {
  const TFamily& family = GetParam();
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), family.Emulated, {"--family", family.Emulated, "--pty", "--echo"});
  home.Write("bon.txt",
             "FiscalBonStart;1;1;\r\n"
             "FiscalBonItem;Хляб бял;;А;1.20;2\r\n"
             "FiscalBonTotal;;;Cash;5\r\n"
             "FiscalBonEnd\r\n");

  home.Run({"/getStatus"}, {device.Where()});  // found by probing, through the echo
  std::string text = home.ReturnText();
  EXPECT_EQ(e2e::ResultHead(text), "ResultCode: OK\r\nResultType: fprOk") << text;
  EXPECT_NE(text.find(std::string("\r\nFpNo: ") + family.FpNo + "\r\n"), std::string::npos) << text;

  home.Run({"/writeBon", "/input:" + home.PathOf("bon.txt")}, {device.Where()});
  text = home.ReturnText();
  EXPECT_EQ(e2e::ResultHead(text), "ResultCode: OK\r\nResultType: fprOk") << text;
  EXPECT_NE(text.find("\r\nFpBonNo: 0000001\r\n"), std::string::npos) << text;
  EXPECT_EQ(e2e::Occurrences(device.Roll(), "ОБЩА СУМА"), 1u) << device.Roll();
  EXPECT_NE(home.Read("ruvex.log").find("The line " + device.Where() + " echoes every request"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Families, EchoE2E,
                         ::testing::Values(TFamily{"Daisy", "daisy", "DY448967"},
                                           TFamily{"DatecsC", "datecs-c", "DT279013"},
                                           TFamily{"Tremol", "tremol", "ZK133759"}),
                         [](const auto& c) { return std::string(c.param.Name); });

// A line that only echoes, with nothing behind it, lists no device and says that it echoes.
TEST(EchoE2E, ALineThatOnlyEchoesListsNothing) {
  e2e::TRuvexHome home;
  e2e::TEmulator line(home.Folder(), "echo-only", {"--family", "daisy", "--pty", "--fault", "echo"});
  home.Run({"/listDevices"}, {line.Where()});
  EXPECT_NE(home.ReturnText().find("\r\nJson: {\"items\":[]}\r\n"), std::string::npos) << home.ReturnText();
  EXPECT_NE(home.Read("ruvex.log").find("The line " + line.Where() + " echoes every request"), std::string::npos);
}

}  // namespace
