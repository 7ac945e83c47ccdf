// writeBon end to end against an emulated Daisy device: the bytes on the wire, the receipt on the
// paper roll, a lost reply that must not print a second receipt, and the clock check.
#include <gtest/gtest.h>

#include "e2e_harness.h"
#include "emulator/emu_device.h"
#include "platform/code_page.h"

namespace {

// Two loaves at 1.20 in group А paid with 5 in cash make 2.40 with 2.60 change, which are the roll
// lines checked below; the start line gives operator 1 and password 1.
const char* const kBreadScript =
    "FiscalBonStart;1;1;\r\n"
    "FiscalBonItem;Хляб;;А;1.20;2\r\n"
    "FiscalBonTotal;;;Cash;5\r\n"
    "FiscalBonEnd\r\n";

// The literal is converted to the device's single-byte code page before hexing, so each Cyrillic
// letter becomes one byte pair, as the journal records it.
std::string Hex(const std::string& utf8) { return emulator::HexBytes(platform::Utf8ToAnsi(utf8)); }

// Home is declared before Daisy so it is built first: Daisy's initializer calls Home.Folder(), and
// swapping the two would use an unbuilt member.
struct TDaisyShop {
  e2e::TRuvexHome Home;
  e2e::TEmulator Daisy;

  explicit TDaisyShop(std::vector<std::string> extra = {})
      : Daisy(Home.Folder(), "daisy", [&] {
          std::vector<std::string> args{"--family", "daisy", "--pty"};
          args.insert(args.end(), extra.begin(), extra.end());
          return args;
        }()) {
    // The settings name the emulator's pseudo-terminal, so the run finds the device from them;
    // that first status request is the seq=22 cmd=5A journal line below.
    Home.WriteSettings({"FpType=Daisy", "ComPort=" + Daisy.Where(), "ComBaudRate=9600"});
  }

  std::string RunScript(const std::string& script) {
    Home.Write("bon.txt", script);
    // The device's path is the only serial port the run is shown.
    e2e::TRun run = Home.Run({"/writeBon", "/input:" + Home.PathOf("bon.txt")}, {Daisy.Where()});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Stdout, "");
    // The checks above only record failures, so Return.txt is read and returned even when the run
    // failed.
    return Home.ReturnText();
  }
};

TEST(ReceiptE2E, PrintsAReceiptWithTheExactBytes) {
  TDaisyShop shop;
  const std::string text = shop.RunScript(kBreadScript);
  // Only the head up to StatusCode is compared exactly; the rest of the text carries the device's
  // clock, so single lines are looked for instead.
  EXPECT_EQ(text.substr(0, text.find("StatusCode")), "ResultCode: OK\r\nResultType: fprOk\r\nResultText: \r\n");
  for (const char* line : {"\r\nFpNo: DY448967\r\n", "\r\nFpMem:36607003\r\n", "\r\nFpBonNo: 0000001\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;

  // The sequence byte rises by one per request, from 22h for the settings check to 2Ah for the
  // final status.
  EXPECT_EQ(shop.Daisy.JournalLines(), (std::vector<std::string>{
                                           "seq=22 cmd=5A data=",                          // device from the settings
                                           "seq=23 cmd=3E data=",                          // clock before the script
                                           "seq=24 cmd=30 data=" + Hex("1,1,"),            // operator 1, password 1
                                           "seq=25 cmd=31 data=" + Hex("Хляб\n\tА1.2*2"),  // 2 x 1.20, group А
                                           "seq=26 cmd=35 data=" + Hex("\n\tP5"),          // 5.00 cash
                                           "seq=27 cmd=38 data=",                          // close
                                           "seq=28 cmd=71 data=",                          // receipt number, twice
                                           "seq=29 cmd=71 data=",                          //
                                           "seq=2A cmd=5A data=",                          // numbers for the result
                                       }));
  const std::string roll = shop.Daisy.Roll();
  // Exactly one receipt-number line on the roll means exactly one receipt was printed.
  EXPECT_EQ(e2e::Occurrences(roll, "Бон № "), 1u) << roll;
  for (const char* piece :
       {"Хляб", "  2.000 x 1.20                    2.40 А", "В БРОЙ                              5.00",
        "РЕСТО                               2.60", "Бон № 0000001"})
    EXPECT_NE(roll.find(piece), std::string::npos) << piece << "\n" << roll;
}

TEST(ReceiptE2E, LostReplyToTheClosingDoesNotPrintASecondReceipt) {
  // The emulator stays silent once on command 38h, the closing, so the closing must be sent again.
  TDaisyShop shop({"--fault", "0x38:silence*1"});
  const std::string text = shop.RunScript(kBreadScript);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "ResultCode: OK") << text;
  EXPECT_NE(text.find("\r\nFpBonNo: 0000001\r\n"), std::string::npos) << text;

  std::vector<std::string> journal = shop.Daisy.JournalLines();
  // Asserted first so that a short journal stops the test before journal[5] and journal[6] are
  // read.
  ASSERT_GE(journal.size(), 8u);
  // The resent closing keeps sequence 27; the device marks it as a repeat and answers it without
  // closing a second receipt.
  EXPECT_EQ(journal[5], "seq=27 cmd=38 data= faults=0x38:silence*1");
  EXPECT_EQ(journal[6], "seq=27 cmd=38 data= repeat");
  EXPECT_EQ(e2e::Occurrences(shop.Daisy.Roll(), "Бон № "), 1u) << shop.Daisy.Roll();
}

TEST(ReceiptE2E, DeviceClockOffTooFarStopsTheReceiptBeforeItStarts) {
  // The device clock runs 1000 seconds from the computer's.
  TDaisyShop shop({"--clock-offset", "1000"});
  const std::string text = shop.RunScript(kBreadScript);
  EXPECT_EQ(text.substr(0, text.find("ResultText")), "ResultCode: ERROR\r\nResultType: fprDateTimeNotCorrect\r\n");
  EXPECT_NE(text.find("ResultText: Невъзможно отпечатване на касов бон!\rДатата и часът "), std::string::npos) << text;
  // No cmd=30, which opens the receipt, reached the device, so the clock check stops the run
  // before any receipt is started.
  for (const std::string& line : shop.Daisy.JournalLines()) EXPECT_EQ(line.find("cmd=30"), std::string::npos) << line;
  EXPECT_EQ(shop.Daisy.Roll(), "");
}

}  // namespace
