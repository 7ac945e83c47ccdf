// Devices that keep the vendors' sequence-byte rules (the emulator's default): a request whose
// sequence byte repeats the last one received is answered with the device's last message. Runs in a
// row, a run after another program's request, a lost reply and long receipts, on every family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

using e2e::kFamilies;
using e2e::TFamily;

std::string FamilyName(const ::testing::TestParamInfo<TFamily>& info) { return info.param.FpType; }

const char* const kReceipt =
    "FiscalBonStart;1;1;\r\n"
    "FiscalBonItem;Хляб;;А;1.20;2\r\n"
    "FiscalBonTotal;;;Cash;5\r\n"
    "FiscalBonEnd\r\n";

// "seq=22 cmd=5A data=..." without the markers after it.
std::string RequestOf(const std::string& line) { return line.substr(0, line.find(' ', line.find("data="))); }

// Every request the device answered as a repeat must be the frame before it sent again.
void ExpectRepeatsOnlyOfTheFrameBefore(const std::vector<std::string>& journal) {
  for (std::size_t i = 0; i < journal.size(); ++i) {
    if (journal[i].find(" repeat") == std::string::npos) continue;
    ASSERT_GT(i, 0u);
    EXPECT_EQ(RequestOf(journal[i]), RequestOf(journal[i - 1])) << "line " << i << ": " << journal[i];
  }
}

class SequenceE2E : public ::testing::TestWithParam<TFamily> {};

// Automatic mode, nothing configured: the first run finds the device by probing and goes on with the
// numbering of the probe, so its first request is no repeat of the probe's.
TEST_P(SequenceE2E, RunsInARowAreEachAnsweredAsNew) {
  const TFamily& family = GetParam();
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), family.Emulated, {"--family", family.Emulated, "--pty"});
  home.Write("bon.txt", kReceipt);
  const std::vector<std::string> ports{device.Where()};
  const std::vector<std::vector<std::string>> runs = {{"/writeBon", "/input:" + home.PathOf("bon.txt")},
                                                      {"/listDevices"},
                                                      {"/writeBon", "/input:" + home.PathOf("bon.txt")},
                                                      {"/getStatus"},
                                                      {"/writeBon", "/input:" + home.PathOf("bon.txt")}};
  for (const auto& args : runs) {
    SCOPED_TRACE(args.front());
    home.Run(args, ports);
    EXPECT_EQ(e2e::ResultHead(home.ReturnText()), "ResultCode: OK\r\nResultType: fprOk") << home.ReturnText();
  }
  const std::string roll = device.Roll();
  EXPECT_EQ(e2e::Occurrences(roll, "ОБЩА СУМА"), 3u) << roll;
  ExpectRepeatsOnlyOfTheFrameBefore(device.JournalLines());
}

// 300 lines: the numbering wraps on every family and stays within the device's documented range.
TEST_P(SequenceE2E, LongReceiptStaysInTheDocumentedRange) {
  const TFamily& family = GetParam();
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), family.Emulated, {"--family", family.Emulated, "--tcp", "0"});
  home.WriteSettings({"DeviceAuto=0", "ComType=ctTcp", "Ipv4Address=127.0.0.1",
                      "Ipv4Port=" + std::to_string(device.TcpPort()), std::string("FpType=") + family.FpType});
  std::string script = "FiscalBonStart;1;1;\r\n";
  for (int i = 0; i < 297; ++i) script += "FiscalBonItem;Стока " + std::to_string(i) + ";;А;0.10;1\r\n";
  script += "FiscalBonTotal;;;Cash;0\r\nFiscalBonEnd\r\n";
  home.Write("bon.txt", script);

  home.Run({"/writeBon", "/input:" + home.PathOf("bon.txt")}, {}, 180000);
  EXPECT_EQ(e2e::ResultHead(home.ReturnText()), "ResultCode: OK\r\nResultType: fprOk") << home.ReturnText();
  const std::vector<std::string> journal = device.JournalLines();
  EXPECT_GT(journal.size(), 300u);
  for (const std::string& line : journal) EXPECT_EQ(line.find("seq-out-of-range"), std::string::npos) << line;
  ExpectRepeatsOnlyOfTheFrameBefore(journal);
  const std::string roll = device.Roll();
  EXPECT_NE(roll.find("Стока 296"), std::string::npos);
  EXPECT_EQ(e2e::Occurrences(roll, "ОБЩА СУМА"), 1u);
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, SequenceE2E, ::testing::ValuesIn(kFamilies), FamilyName);

// The device's last request, from another program or an earlier run, carried 22h with another
// command: the run's first request gets that old answer, sees another command byte, and is sent once
// more under the next sequence byte.
class EarlierRequestE2E : public ::testing::TestWithParam<TFamily> {};

TEST_P(EarlierRequestE2E, FirstRequestAnsweredWithAnOldReplyIsSentAgainRenumbered) {
  const TFamily& family = GetParam();
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), family.Emulated,
                        {"--family", family.Emulated, "--pty", "--last-request", "22,3E"});
  home.WriteSettings({std::string("FpType=") + family.FpType, "ComPort=" + device.Where(), "ComBaudRate=9600"});

  home.Run({"/getStatus"}, {});
  const std::string text = home.ReturnText();
  EXPECT_EQ(e2e::ResultHead(text), "ResultCode: OK\r\nResultType: fprOk") << text;
  EXPECT_NE(text.find(std::string("\r\nFpNo: ") + family.FpNo + "\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r\nFpDateTime: \r\n"), std::string::npos) << text;
  const std::string log = home.Read("ruvex.log");
  EXPECT_EQ(e2e::Occurrences(log, "by repeating an earlier reply; the request is sent again with sequence byte 23h"),
            1u)
      << log;
  const std::vector<std::string> journal = device.JournalLines();
  ASSERT_GE(journal.size(), 2u);
  EXPECT_NE(journal[0].find("seq=22"), std::string::npos);
  EXPECT_NE(journal[0].find(" repeat"), std::string::npos);
  EXPECT_NE(journal[1].find("seq=23"), std::string::npos);
}

// Daisy repeats only when the command repeats too, and Tremol only the same frame: neither is shown.
INSTANTIATE_TEST_SUITE_P(SequenceOnlyRule, EarlierRequestE2E,
                         ::testing::Values(kFamilies[1], kFamilies[2], kFamilies[3], kFamilies[4]), FamilyName);

// The reply to closing the receipt is lost: the same frame goes out again, the device takes it for
// the resend it is, and one receipt is printed.
TEST(SequenceE2E, LostReplyToClosingPrintsOneReceipt) {
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "datecs-a", {"--family", "datecs-a", "--tcp", "0", "--fault", "0x38:silence*1"});
  home.WriteSettings({"DeviceAuto=0", "ComType=ctTcp", "Ipv4Address=127.0.0.1",
                      "Ipv4Port=" + std::to_string(device.TcpPort()), "FpType=DatecsA"});
  home.Write("bon.txt", kReceipt);
  home.Run({"/writeBon", "/input:" + home.PathOf("bon.txt")}, {});
  const std::string text = home.ReturnText();
  EXPECT_EQ(e2e::ResultHead(text), "ResultCode: OK\r\nResultType: fprOk") << text;
  EXPECT_NE(text.find("\r\nFpBonNo: 0000001\r\n"), std::string::npos) << text;
  const std::string roll = device.Roll();
  EXPECT_EQ(e2e::Occurrences(roll, "ОБЩА СУМА"), 1u) << roll;
  std::vector<std::string> closes;
  for (const std::string& line : device.JournalLines())
    if (line.find("cmd=38") != std::string::npos) closes.push_back(line);
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(RequestOf(closes[1]), RequestOf(closes[0]));
  EXPECT_NE(closes[1].find(" repeat"), std::string::npos);
}

}  // namespace
