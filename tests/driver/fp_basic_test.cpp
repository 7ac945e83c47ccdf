// Driver base: command dispatch, the device clock, the operation contract, sequence numbers, speeds.
#include "driver/fp_basic.h"

#include <gtest/gtest.h>

#include "driver/test_driver.h"
#include "fakes/fake_clock.h"
#include "fakes/temp_dir.h"
#include "model/errors.h"
#include "support/context.h"

namespace {

using driver::TFpBasic;
using driver_tests::ScriptedReply;
using driver_tests::TRecordingDriver;
using model::TFpCommand;

// ---- dispatch ----

struct DispatchCase {
  const char* Name;
  TFpCommand Command;
  // The vendor code as registered, either a number or text such as "300".
  model::TVendorCode Code;
  std::string Data;
  std::uint8_t ExpectedByte;
  // RequestRaw is the code as four hex digits, a colon, a blank and the data.
  std::string ExpectedRequestRaw;
};

class DispatchTest : public ::testing::TestWithParam<DispatchCase> {};

// AddCommand fills the command table; SendCommand looks the command up, records one send with the
// code's byte and the data, and writes the request text into the result.
TEST_P(DispatchTest, LooksUpTheVendorByteAndRecordsTheRequest) {
  const auto& c = GetParam();
  TRecordingDriver fp;
  fp.AddCommand(c.Command, c.Code);
  model::TFpResult result;
  fp.SendCommand(c.Command, c.Data, result, false);
  ASSERT_EQ(fp.Sent.size(), 1u);
  EXPECT_EQ(fp.Sent[0].Code, c.ExpectedByte);
  EXPECT_EQ(fp.Sent[0].Data, c.Data);
  EXPECT_EQ(result.RequestRaw, c.ExpectedRequestRaw);
}

// For the text "300" the number is 0x12C; only 0x2C reaches the wire and RequestRaw, so the text
// matches the byte sent.
INSTANTIATE_TEST_SUITE_P(
    Codes, DispatchTest,
    ::testing::Values(DispatchCase{"Byte48", TFpCommand::FiscalBonTextLine, 48, "1,1", 48, "0x0030: 1,1"},
                      // the blank after the colon stays even without data
                      DispatchCase{"Byte255NoData", TFpCommand::XReport, 255, "", 255, "0x00FF: "},
                      // a code kept as text is converted; only its low byte goes on the wire
                      DispatchCase{"TextCodeLowByte", TFpCommand::ZReport, "300", "", 0x2C, "0x002C: "},
                      DispatchCase{"CyrillicData", TFpCommand::FiscalBonTextLine, 0x36, "Благодарим!", 0x36,
                                   "0x0036: Благодарим!"}),
    [](const auto& c) { return std::string(c.param.Name); });

// Only XReport has a row, so ZReport has no vendor code: SendCommand throws before anything is
// recorded.
TEST(DispatchTest, CommandWithoutVendorCodeRaisesAndSendsNothing) {
  TRecordingDriver fp;
  fp.AddCommand(TFpCommand::XReport, 0x45);
  model::TFpResult result;
  try {
    fp.SendCommand(TFpCommand::ZReport, "", result, false);
    FAIL() << "no error raised";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Недефинирана команда за вендора!");
  }
  EXPECT_TRUE(fp.Sent.empty());
  // Reading the clock needs DateTimeGet: the same error reaches the caller.
  EXPECT_THROW(fp.GetDateTime(), std::exception);
  EXPECT_TRUE(fp.Sent.empty());
}

// FiscalBonTextLine sends its text under the table's code and returns the result through a
// pointer.
TEST(DispatchTest, BaseTextLineSendsTheText) {
  TRecordingDriver fp;
  fp.AddCommand(TFpCommand::FiscalBonTextLine, 0x36);
  auto result = fp.FiscalBonTextLine("Ред");
  ASSERT_EQ(fp.Sent.size(), 1u);
  EXPECT_EQ(fp.Sent[0].Code, 0x36);
  EXPECT_EQ(result->RequestRaw, "0x0036: Ред");
  EXPECT_EQ(result->ResultType, model::fprOk);
}

// ---- device clock ----

class ClockTest : public ::testing::Test {
protected:
  // Both clock commands get codes here, so each clock test reaches the send step unless the text
  // is rejected first.
  ClockTest() {
    fp.AddCommand(TFpCommand::DateTimeGet, 0x3E);
    fp.AddCommand(TFpCommand::DateTimeSet, 0x3D);
  }
  fakes::FakeClock clock;  // 2024-03-05 14:07:09
  // The fake clock fills both time slots of the context, so an empty text in SetDateTime takes its
  // time.
  support::TContext context{nullptr, nullptr, &clock, &clock};
  TRecordingDriver fp{context};
};

struct SetClockCase {
  const char* Text;
  const char* Sent;
};

// The text is read as year-month-day hour:minute with optional seconds and sent day first with a
// two-digit year: "2024-12-31 23:59:58" becomes "31-12-24 23:59:58"; missing seconds become 00 and
// surrounding blanks and line ends are dropped.
TEST_F(ClockTest, SetDateTimeByTextSendsDayFirstWithSeconds) {
  const SetClockCase cases[] = {
      {"2024-03-05 14:07", "05-03-24 14:07:00"},
      {"2024-03-05 14:07:09", "05-03-24 14:07:09"},
      {"  2024-12-31 23:59:58 \r\n", "31-12-24 23:59:58"},
      {"2024/03/05T14.07", "05-03-24 14:07:00"},  // separators are not examined
      {"", "05-03-24 14:07:09"},                  // empty: the computer's clock
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Sent is cleared per case so each case checks exactly its own single send.
    fp.Sent.clear();
    auto result = fp.SetDateTime(std::string(c.Text));
    ASSERT_EQ(fp.Sent.size(), 1u);
    EXPECT_EQ(fp.Sent[0].Code, 0x3D);
    EXPECT_EQ(fp.Sent[0].Data, c.Sent);
    EXPECT_EQ(result->ResultType, model::fprOk);
  }
}

// The messages show fixed positions: "24-03-05 14:07" puts "24-0" in the four-character year slot,
// and "2024-0x-05" puts "0x" in the month slot; a missing hour gives an empty field.
TEST_F(ClockTest, SetDateTimeByTextRejectsMalformedTextBeforeSending) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-05", "'' is not a valid integer value"},  // no hour field
      {"2024-03-05 14", "'' is not a valid integer value"},
      {"2024-0x-05 14:07", "'0x' is not a valid integer value"},
      {"24-03-05 14:07", "'24-0' is not a valid integer value"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      fp.SetDateTime(std::string(text));
      ADD_FAILURE() << "no error raised";
    } catch (const model::EConvertError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  // Integers, but no date that exists.
  EXPECT_THROW(fp.SetDateTime(std::string("2024-02-30 10:00")), model::EConvertError);
  EXPECT_THROW(fp.SetDateTime(std::string("2024-03-05 25:00")), model::EConvertError);
  // Every rejection happens before sending, so Sent stays empty across all the cases above.
  EXPECT_TRUE(fp.Sent.empty());
}

// A refusal by the device is not raised: it comes back as the type of the returned result.
TEST_F(ClockTest, SetDateTimePassesTheDeviceRefusalInTheResult) {
  fp.Replies.push_back({model::fprCommandError, ""});
  auto result = fp.SetDateTime(std::string("2024-03-05 14:07"));
  EXPECT_EQ(result->ResultType, model::fprCommandError);
}

// Anything but fprOk gives 0 even when the text is a valid time, and unparseable text gives 0
// rather than an error; seconds may be missing.
TEST_F(ClockTest, GetDateTimeParsesTheAnswerAndGivesZeroOnAnyFailure) {
  const model::TDateTime expected = model::EncodeDateTime({2024, 3, 5, 14, 7, 9, 0});
  const std::pair<ScriptedReply, model::TDateTime> cases[] = {
      {{model::fprOk, "05-03-24 14:07:09"}, expected},
      {{model::fprOk, "05-03-24 14:07"}, model::EncodeDateTime({2024, 3, 5, 14, 7, 0, 0})},
      {{model::fprOk, "not a date"}, 0},
      {{model::fprOk, ""}, 0},
      {{model::fprNoResponse, "05-03-24 14:07:09"}, 0},  // the text of a failed exchange is not trusted
      {{model::fprStatusError, "05-03-24 14:07:09"}, 0},
  };
  for (const auto& [reply, value] : cases) {
    SCOPED_TRACE(reply.ResponseRaw);
    fp.Sent.clear();
    fp.Replies.push_back(reply);
    EXPECT_DOUBLE_EQ(fp.GetDateTime(), value);
    // Each read sends exactly one request, under the DateTimeGet code, with no data.
    ASSERT_EQ(fp.Sent.size(), 1u);
    EXPECT_EQ(fp.Sent[0].Code, 0x3E);
    EXPECT_EQ(fp.Sent[0].Data, "");
  }
}

TEST_F(ClockTest, GetDateTimeTakesTheClockFieldTheLayoutNames) {
  // With a tab separator and ClockField 1 the time is taken from the second field; fields after it
  // are ignored, and a reply with only one field gives 0.
  fp.SetStatusLayout({.ClockSeparator = "\t", .ClockField = 1});
  const std::pair<std::string, model::TDateTime> cases[] = {
      {"0\t05-03-24 14:07:09", model::EncodeDateTime({2024, 3, 5, 14, 7, 9, 0})},
      {"0\t05-03-24 14:07:09\textra", model::EncodeDateTime({2024, 3, 5, 14, 7, 9, 0})},
      {"05-03-24 14:07:09", 0},  // no second field
      {"", 0},
  };
  for (const auto& [reply, value] : cases) {
    SCOPED_TRACE(reply);
    fp.Replies.push_back({model::fprOk, reply});
    EXPECT_DOUBLE_EQ(fp.GetDateTime(), value);
  }
}

// ---- status from the family's layout ----

struct StatusLayoutCase {
  const char* Name;
  driver::TStatusLayout Layout;
  std::string Reply;
  std::string Model, DeviceNo, FiscalMemoryNo;
};

// BaseGetStatus sends the layout's request and splits the reply; the field count must match
// exactly or all three values stay empty, fields are trimmed, an index past the reply leaves that
// value empty, and the result stays fprOk in every case.
TEST(StatusLayoutTest, FieldsComeFromWhereTheLayoutSays) {
  // A layout without Request sends the DiagnosticInfoGet code 0x5A, as the check below expects;
  // numbers asks for FpNumberGet instead.
  const driver::TStatusLayout sixFields{.FieldCount = 6, .ModelField = 0, .DeviceNoField = 4, .FiscalMemoryNoField = 5};
  const driver::TStatusLayout numbers{.Request = TFpCommand::FpNumberGet,
                                      .Separator = ";",
                                      .FieldCount = 2,
                                      .DeviceNoField = 0,
                                      .FiscalMemoryNoField = 1};
  // clang-format off
  const StatusLayoutCase cases[] = {
      {"all three, trimmed", sixFields, " FP-700 ,1.0,01Jan24,ABCD, DT123456 , 02000001", "FP-700", "DT123456", "02000001"},
      {"one field short", sixFields, "FP-700,1.0,01Jan24,DT123456,02000001", "", "", ""},
      {"one field over", sixFields, "FP-700,1.0,01Jan24,ABCD,DT123456,02000001,x", "", "", ""},
      {"no reply", sixFields, "", "", "", ""},
      {"no model in the layout", {.FieldCount = 2, .DeviceNoField = 0, .FiscalMemoryNoField = 1}, "A,B", "", "A", "B"},
      {"own separator", numbers, "ZK123456 ; 50123456", "", "ZK123456", "50123456"},
      {"a field past the reply is not read", {.FieldCount = 2, .DeviceNoField = 7, .FiscalMemoryNoField = 1}, "A,B", "",
       "", "B"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingDriver fp;
    fp.AddCommand(TFpCommand::DiagnosticInfoGet, 0x5A);
    fp.AddCommand(TFpCommand::FpNumberGet, 0x60);
    fp.SetStatusLayout(c.Layout);
    fp.Replies.push_back({model::fprOk, c.Reply});
    const auto status = fp.BaseGetStatus(true);
    ASSERT_EQ(fp.Sent.size(), 1u);
    EXPECT_EQ(fp.Sent[0].Code, c.Layout.Request == TFpCommand::FpNumberGet ? 0x60 : 0x5A);
    EXPECT_EQ(fp.Sent[0].Data, "");
    EXPECT_EQ(status->FpModel, c.Model);
    EXPECT_EQ(status->FpNo, c.DeviceNo);
    EXPECT_EQ(status->FpMem, c.FiscalMemoryNo);
    EXPECT_EQ(status->ResultType, model::fprOk);
  }
}

// Unlike SendCommand, which throws, BaseGetStatus turns a missing vendor code into an fprError
// result carrying the same message.
TEST(StatusLayoutTest, ARequestTheVendorLacksBecomesAnErrorResult) {
  TRecordingDriver fp;  // no command table rows at all
  fp.SetStatusLayout({.FieldCount = 2, .DeviceNoField = 0});
  const auto status = fp.BaseGetStatus(false);
  EXPECT_EQ(status->ResultType, model::fprError);
  EXPECT_EQ(status->ResultText, "Недефинирана команда за вендора!");
  EXPECT_TRUE(fp.Sent.empty());
}

// ---- contract ----

TEST(ContractTest, OperationsWithoutBodyRaiseNamingTheOperation) {
  // Operations the driver does not implement throw EAbstractError naming the operation, and
  // nothing is sent.
  TRecordingDriver fp;
  try {
    fp.ReportPeriodShort({}, {});
    FAIL() << "no error raised";
  } catch (const model::EAbstractError& e) {
    EXPECT_STREQ(e.what(), "Abstract error: ReportPeriodShort is not supported by this device");
  }
  EXPECT_THROW(fp.CashInOut(10), model::EAbstractError);
  EXPECT_THROW(fp.FiscalBonStart("1", "0000", ""), model::EAbstractError);
  EXPECT_TRUE(fp.Sent.empty());
}

// FillExceptionResult marks the result fprError with the given text and puts the computer name
// from the settings into FpNo.
TEST(ContractTest, ExceptionResultCarriesTheComputerName) {
  fakes::TTempDir dir;
  // The second argument, "kassa1", is the computer name the result must carry.
  support::TPrgSettings settings(dir.File("ruvex.ini"), "kassa1");
  const support::TContext context(&settings, nullptr);
  TRecordingDriver fp(context);
  model::TFpResult result;
  fp.FillExceptionResult(result, "Няма връзка");
  EXPECT_EQ(result.ResultType, model::fprError);
  EXPECT_EQ(result.ResultText, "Няма връзка");
  EXPECT_EQ(result.FpNo, "kassa1");
}

// ---- sequence numbers and speeds ----

TEST(SequenceNoTest, RunsFromTwoToTwoHundredThenWrapsToOne) {
  // The counter starts at 1; from 2 it takes 198 more steps to reach 200, and the next step wraps
  // to 1, not 0.
  TRecordingDriver fp;
  EXPECT_EQ(fp.SequenceNo(), 1);
  fp.AdvanceSequenceNo();
  EXPECT_EQ(fp.SequenceNo(), 2);
  for (int i = 0; i < 198; ++i) fp.AdvanceSequenceNo();
  EXPECT_EQ(fp.SequenceNo(), 200);
  fp.AdvanceSequenceNo();
  EXPECT_EQ(fp.SequenceNo(), 1);
  fp.AdvanceSequenceNo();
  EXPECT_EQ(fp.SequenceNo(), 2);
}

// Decimal speeds such as 9600 and "Custom" in any letter case map to rates, Custom giving 9600; an
// empty text, the number 12345, a leading blank or a "br" prefix give 0.
TEST(BaudRateTest, SpeedTextsGiveBitsPerSecond) {
  const std::pair<const char*, int> cases[] = {
      {"115200", 115200}, {"9600", 9600}, {"2400", 2400}, {"Custom", 9600}, {"CUSTOM", 9600}, {"custom", 9600}, {"", 0},
      {"12345", 0},       {" 9600", 0},   {"br9600", 0},  {"brCustom", 0},
  };
  for (const auto& [text, rate] : cases) EXPECT_EQ(model::BaudRateFromText(text), rate) << text;
}

}  // namespace
