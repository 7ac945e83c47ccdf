/*
 * Checks the Daisy driver against a fake device. The test rig answers each request with a
 * six-status-byte frame and records every frame written to its port, and the tests read the
 * command byte and data back with Command6 and Data6. Table tests check the vendor constants,
 * command codes, status list and the ordered error table. Parameterized cases cover the error
 * number in status byte 3 and the request layouts with their decimal rounding. The receipt-open
 * flag lags one reply behind, so the steps of that test share one rig and run in order.
 */
#include "devices/daisy.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/framed_reply.h"
#include "model/date_time.h"
#include "model/text.h"
#include "support/settings.h"

namespace {

using namespace model::literals;

using devices::TFPDaisy;
using devtest::Data6;
using devtest::Status6;
using model::TFpCommand;

using Rig = devtest::TRig<TFPDaisy>;

// Builds date-time parts with seconds set to zero; hour and minute default to midnight, so
// date-only calls such as the period report stay short.
model::TDateTimeParts At(int y, int mo, int d, int h = 0, int mi = 0) {
  model::TDateTimeParts p;
  p.Year = y, p.Month = mo, p.Day = d, p.Hour = h, p.Minute = mi, p.Second = 0;
  return p;
}

// ---- vendor data ----

TEST(DaisyTables, VendorDataAndCommandCodes) {
  TFPDaisy fp;
  EXPECT_EQ(fp.FpType, model::TFpDeviceType::Daisy);
  EXPECT_EQ(fp.VendorLetters(), "DY");
  EXPECT_EQ(fp.DefaultOperatorCode(), "1");
  EXPECT_EQ(fp.DefaultOperatorStornoCode(), "20");
  EXPECT_EQ(fp.DefaultPassword().size(), 1u);
  EXPECT_EQ(fp.DefaultStornoPassword().size(), 4u);
  // find_first_not_of returns npos only when every character is a decimal digit, so together with
  // the size check this asks for exactly four digits.
  EXPECT_EQ(fp.DefaultStornoPassword().find_first_not_of("0123456789"), std::string::npos);

  const auto& t = fp.CommandTable();
  EXPECT_EQ(t.GetVendorCode(TFpCommand::FiscalBonCancel).AsInteger(), 0x82);
  EXPECT_EQ(t.GetVendorCode(TFpCommand::ReportPeriodShort).AsInteger(), 0x4F);
  EXPECT_EQ(t.GetVendorCode(TFpCommand::ZReport).AsInteger(), 0x45);
  EXPECT_EQ(t.GetVendorCode(TFpCommand::StornoReasonError).AsText(), "1");
  EXPECT_EQ(t.GetVendorCode(TFpCommand::StornoReasonReturn).AsText(), "0");
  EXPECT_EQ(t.GetVendorCode(TFpCommand::PaymentMethodDelayed).AsText(), "N");
  // A command missing from the Daisy table makes GetVendorCode throw rather than return an empty
  // code, so callers cannot send a blank code by mistake.
  for (auto missing : {TFpCommand::FpNumberGet, TFpCommand::FiscalBonStorno, TFpCommand::QrCodeDataGet})
    EXPECT_THROW(t.GetVendorCode(missing), std::runtime_error);

  EXPECT_EQ(fp.StatusList().Count(), 34u);
  EXPECT_EQ(fp.StatusList().At(0).Text, "(0.5) OR на всички грешки с * от байтове 0, 1, 2 – обща грешка");
}

TEST(DaisyTables, ErrorTableInDeviceOrderAndStyle) {
  // The codes are listed in the device's own order, so the index-by-index comparison below also
  // checks ordering; "66" comes first, ahead of "1".
  const std::vector<std::string> codes = {
      "66", "1",  "3",  "4",   "5",   "6",   "7",   "8",   "9",   "10",  "11",  "12",  "13",  "14",  "15",
      "16", "19", "20", "21",  "22",  "23",  "24",  "25",  "26",  "27",  "28",  "30",  "41",  "42",  "43",
      "44", "45", "61", "70",  "71",  "72",  "76",  "81",  "82",  "83",  "84",  "85",  "90",  "91",  "92",
      "93", "97", "98", "102", "107", "108", "110", "111", "113", "117", "118", "120", "124", "125", "126"};
  TFPDaisy fp;
  const auto& errors = fp.ErrorCodes();
  ASSERT_EQ(errors.size(), codes.size());
  const std::string service = "Не може да продължите работа. Незабавно се обърнете към сервизен специалист";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    SCOPED_TRACE(codes[i]);
    EXPECT_EQ(errors[i].Code, codes[i]);
    EXPECT_FALSE(errors[i].ResolveSuggestions.empty());
    // Code 66 is the only entry that is exempt from the "LABEL: explanation" shape.
    if (codes[i] != "66") {
      EXPECT_NE(errors[i].Text.find(": "), std::string::npos);  // LABEL: explanation
    }
    const bool severe = model::StartsWith(errors[i].Text, "**");
    // An entry carries the call-the-service suggestion exactly when its text starts with "**",
    // plus code 30 as one extra case. The equality fails both when a severe entry lacks that
    // suggestion and when a mild entry has it.
    EXPECT_EQ(severe || codes[i] == "30", errors[i].ResolveSuggestions == service);
  }
  EXPECT_EQ(fp.FindError("19")->Text, "ОТВОРЕН БОН: Има отворен бон");
  EXPECT_EQ(fp.FindError("19")->ResolveSuggestions, "Натиснете Cи приключете бон");
  EXPECT_EQ(fp.FindError("82")->ResolveSuggestions,
            "Натиснете C пуснете дн.фин.отчет с нулиране и запис във фискалната памет");
  EXPECT_EQ(fp.FindError("13")->ResolveSuggestions, "Възниква само при работа с компютър");
  // Lookup compares the code text exactly, so a zero-padded "012" does not find code 12.
  EXPECT_EQ(fp.FindError("012"), nullptr);  // exact text match
}

// ---- status byte 3 and the receipt-open flag ----

struct ErrorByteCase {
  const char* Name;
  std::uint8_t Byte3;
  bool BitSet;
  std::string Code, Text, Suggestion;
  model::TFpResultType Type;
};

// The device error number is the low seven bits of byte 3. 0x8C & 0x7F = 12 is found in the table.
// 0x82 gives 2, which the table lacks, so only a not-found text is built and no suggestion. 0xFF
// gives 127 because bit 7 is dropped. 0x80 leaves zero, so the bit stays clear and the result
// stays fprOk.
const std::vector<ErrorByteCase> kErrorByteCases = {
    {"NoError", 0x80, false, "", "", "", model::fprOk},
    {"KnownError", 0x8C, true, "12", "*: Въвеждане на повече от един символ + или -",
     "*: Въвеждане на повече от един символ + или - Възниква само при работа с компютър", model::fprStatusError},
    {"UnknownError", 0x82, true, "2", "Код на грешка: 2. Не е намерена в списъка с грешки!", "", model::fprStatusError},
    {"HighBitIgnored", 0xFF, true, "127", "Код на грешка: 127. Не е намерена в списъка с грешки!", "",
     model::fprStatusError},
};

class DaisyErrorByte : public ::testing::TestWithParam<ErrorByteCase> {};

TEST_P(DaisyErrorByte, DecodesDeviceErrorNumber) {
  const auto& c = GetParam();
  Rig rig;
  // Only byte 3 varies; each of the other five bytes is 0x80, which has bit 7 set and no reported
  // bit.
  rig.AnswerStatus6 = {0x80, 0x80, 0x80, c.Byte3, 0x80, 0x80};
  rig.AnswerEvery6();
  auto result = rig.Fp.GetStatus(false);

  const model::TFPStatusBit* bit = nullptr;
  // Finds the status entry coded "3", which carries the decoded device error; if several matched,
  // the last one would win.
  for (std::size_t i = 0; i < rig.Fp.StatusList().Count(); ++i)
    if (rig.Fp.StatusList().At(i).Code == "3") bit = &rig.Fp.StatusList().At(i);
  ASSERT_NE(bit, nullptr);
  EXPECT_EQ(bit->IsSet, c.BitSet);
  EXPECT_EQ(bit->ErrorCode, c.Code);
  EXPECT_EQ(bit->ErrorText, c.Text);
  EXPECT_EQ(bit->ErrorResolveSuggestion, c.Suggestion);
  EXPECT_EQ(result->ResultType, c.Type);
  if (c.BitSet) {
    // For 0x8C the expected StatusErrors is the bit label line, then "12 " followed by the table
    // text and " \r\n". When a suggestion exists, an empty line and the suggestion line follow.
    std::string errors = " (3.0-3.6) Номер на грешка на ФУ \r\n" + c.Code + " " + c.Text + " \r\n";
    if (!c.Suggestion.empty()) errors += "\r\n\r\n" + c.Suggestion + "\r\n";
    EXPECT_EQ(result->StatusErrors, errors);
  }
  EXPECT_EQ(rig.Port.Writes.size(), 1u);  // a status error is an answer: no resend
}

INSTANTIATE_TEST_SUITE_P(Status, DaisyErrorByte, ::testing::ValuesIn(kErrorByteCases),
                         [](const auto& c) { return std::string(c.param.Name); });

TEST(DaisyStatus, BonOpenFlagFollowsPreviousReply) {
  Rig rig;
  rig.AnswerEvery6();
  // Status byte 2 of each reply, and the flag expected in the result of that reply.
  const std::vector<std::pair<std::uint8_t, bool>> steps = {
      {0x88, false},  // fiscal receipt open, but the first reply of a driver object says false
      {0x80, true},   // the previous reply had 2.3 set
      {0xA0, false},  // non-fiscal receipt open
      {0x80, true},   // ... seen in the next one
      {0x80, false},
  };
  // All steps share one rig, so each GetStatus reports the byte-2 receipt bits (0x08 or 0x20) left
  // by the step before it, not its own.
  for (const auto& [byte2, expected] : steps) {
    rig.AnswerStatus6[2] = byte2;
    EXPECT_EQ(rig.Fp.GetStatus(false)->FpIsBonOpen, expected) << int(byte2);
  }
}

// ---- request layouts ----

struct LayoutCase {
  const char* Name;
  std::function<driver::TFpResultPtr(TFPDaisy&)> Call;
  std::uint8_t Command;
  std::string Data;
};

const std::vector<LayoutCase> kLayoutCases = {
    {"StartWithoutUnp", [](TFPDaisy& fp) { return fp.FiscalBonStart("1", "0000", ""); }, 0x30, "1,0000,"},
    {"StartWithUnp", [](TFPDaisy& fp) { return fp.FiscalBonStart("3", "1", "DY000001-0001-0000001"); }, 0x30,
     "3,1,DY000001-0001-0000001"},
    {"Storno",
     [](TFPDaisy& fp) {
       return fp.FiscalBonStorno("20", "9999", "DY000001-0001-0000002", "1", "123", At(2024, 1, 5, 14, 7), "36512345");
     },
     0x30, "20,9999,DY000001-0001-0000002\tR1,123,05-01-24 14:07\t36512345"},
    {"ItemTiesRoundToEven", [](TFPDaisy& fp) { return fp.FiscalBonItem("Хляб", "бял", "Б", 0.125_dec, 1.0625_dec); },
     0x31, "Хляб\nбял\tБ0.12*1.062"},
    {"ItemWholeNumbers", [](TFPDaisy& fp) { return fp.FiscalBonItem("A", "", "A", 2, 1); }, 0x31, "A\n\tA2*1"},
    {"ItemTiesRoundUpToEven", [](TFPDaisy& fp) { return fp.FiscalBonItem("A", "", "B", 0.375_dec, 1.4375_dec); }, 0x31,
     "A\n\tB0.38*1.438"},
    {"ItemRoundsToNearest", [](TFPDaisy& fp) { return fp.FiscalBonItem("A", "", "B", 1.006_dec, 2.0004_dec); }, 0x31,
     "A\n\tB1.01*2"},
    // Exact ties: 0.295 and 1.0315 are the ones a binary fraction used to round down.
    {"ItemExactTies", [](TFPDaisy& fp) { return fp.FiscalBonItem("A", "", "B", 0.295_dec, 1.0315_dec); }, 0x31,
     "A\n\tB0.3*1.032"},
    {"ItemTinyAndLarge", [](TFPDaisy& fp) { return fp.FiscalBonItem("A", "", "B", 0.005_dec, 999999.9995_dec); }, 0x31,
     "A\n\tB0*1000000"},
    {"ItemNegativeTie", [](TFPDaisy& fp) { return fp.FiscalBonItem("A", "", "B", -1.255_dec, 1); }, 0x31,
     "A\n\tB-1.26*1"},
    {"ReportPeriodShort", [](TFPDaisy& fp) { return fp.ReportPeriodShort(At(2024, 3, 1), At(2024, 3, 31)); }, 0x4F,
     "010324,310324"},
    {"Cancel", [](TFPDaisy& fp) { return fp.FiscalBonCancel(); }, 0x82, ""},
};

class DaisyLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DaisyLayout, SendsCommandAndData) {
  const auto& c = GetParam();
  Rig rig;
  rig.AnswerEvery6();
  // Each call must write exactly one frame and end with fprOk; the rig's default answer is a
  // healthy reply.
  auto result = c.Call(rig.Fp);
  ASSERT_EQ(rig.Port.Writes.size(), 1u);
  EXPECT_EQ(devtest::Command6(rig.Port.Writes[0]), c.Command);
  EXPECT_EQ(Data6(rig.Port.Writes[0]), c.Data);
  EXPECT_EQ(result->ResultType, model::fprOk);
}

INSTANTIATE_TEST_SUITE_P(Requests, DaisyLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& c) { return std::string(c.param.Name); });

// ---- status request ----

TEST(DaisyStatus, DeviceAndMemoryNumbersOnlyFromSixFields) {
  // GetStatus(true) sends 0x5A with empty data. FpNo and FpMem come from fields five and six only
  // when the reply splits into exactly six comma fields, with blanks and the trailing \r trimmed.
  // Five fields, seven fields or empty data leave both empty, yet the result is still fprOk.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
      {"CompactM,1.00,01-01-24,ABCD, DY123456 ,36000001\r", {"DY123456", "36000001"}},
      {"CompactM,1.00,01-01-24,ABCD,DY123456", {"", ""}},
      {"CompactM,1.00,01-01-24,ABCD,DY123456,36000001,X", {"", ""}},
      {"", {"", ""}},
  };
  for (const auto& [reply, numbers] : cases) {
    Rig rig;
    rig.AnswerData = reply;
    rig.AnswerEvery6();
    auto result = rig.Fp.GetStatus(true);
    EXPECT_EQ(Data6(rig.Port.Writes.at(0)), "");
    EXPECT_EQ(devtest::Command6(rig.Port.Writes.at(0)), 0x5A);
    EXPECT_EQ(result->ResultType, model::fprOk) << reply;
    EXPECT_EQ(result->FpNo, numbers.first) << reply;
    EXPECT_EQ(result->FpMem, numbers.second) << reply;
  }
}

// Which system parameters hold the invoice range differs between generations: a refused opening
// names the pair of the settings (19 and 20 by default) and what to check.
TEST(DaisyInvoice, ARefusedOpeningNamesTheRangeParameters) {
  // An empty or unparsable setting ("x") falls back to parameters 19 and 20, while "18, 19" is
  // read as a pair despite the blank after the comma.
  const std::pair<const char*, const char*> kCases[] = {
      {"", "system parameters 19 (first number) and 20 (last number)"},
      {"18, 19", "system parameters 18 (first number) and 19 (last number)"},
      {"x", "system parameters 19 (first number) and 20 (last number)"},
  };
  for (const auto& [pair, text] : kCases) {
    SCOPED_TRACE(pair);
    support::TPrgSettings settings("/nonexistent/ruvex-daisy-test.ini", "kasa-7");
    settings.SetValue("DaisyInvoiceRangeParameters", pair, true);
    Rig rig;
    rig.UseSettings(settings);
    // Byte 1 set to 0x82 raises bit 1.1, so the invoice opening fails, and the result text must
    // carry both the parameter pair and the hint to check the setting.
    rig.AnswerStatus6 = {0x80, 0x82, 0x80, 0x80, 0x80, 0x80};  // command not allowed
    rig.AnswerEvery6();
    const driver::TFpResultPtr result = rig.Fp.FiscalBonInvoice("1", "1", "DY448967-0001-0000001", {});
    EXPECT_NE(result->ResultType, model::fprOk);
    EXPECT_NE(result->ResultText.find(text), std::string::npos) << result->ResultText;
    EXPECT_NE(result->ResultText.find("check the device's manual and the setting DaisyInvoiceRangeParameters"),
              std::string::npos)
        << result->ResultText;
  }
}

TEST(DaisyStatus, TransportFailureBecomesErrorResult) {
  support::TPrgSettings settings("/nonexistent/ruvex-daisy-test.ini", "kasa-7");
  Rig rig;
  rig.UseSettings(settings);
  // Closing the port and making the next open fail before Init forces GetStatus down its
  // transport-failure path. It must return fprError with a text instead of throwing, take FpNo
  // from the name given to the settings object, and leave FpMem empty.
  rig.Port.Close();
  rig.Port.FailOpen = true;
  rig.Fp.Init(&rig.Port);
  driver::TFpResultPtr result;
  ASSERT_NO_THROW(result = rig.Fp.GetStatus(true));
  EXPECT_EQ(result->ResultType, model::fprError);
  EXPECT_FALSE(result->ResultText.empty());
  EXPECT_EQ(result->FpNo, "kasa-7");
  EXPECT_EQ(result->FpMem, "");
}

}  // namespace
