// Receipt scripts run against a recording driver, with settings, log and clock of the test's own.
#include <gtest/gtest.h>

#include "driver/fp_basic.h"
#include "driver/operation_recorder.h"
#include "driver/script_line.h"
#include "fakes/fake_clock.h"
#include "fakes/temp_dir.h"
#include "model/errors.h"
#include "support/context.h"
#include "support/iso_date_time.h"
#include "support/time_u.h"

namespace {

using driver::TFpResultPtr;
using model::TDateTime;
using model::TFpCommand;
using model::TFpResult;
using model::TFpResultType;

// Dates are in days, so one second is 1/86400; e.g. 181 * kSecond is three minutes and one second.
constexpr double kSecond = 1.0 / 86400.0;
// The message raised when a command has no code in the vendor's table.
const char* const kUndefined = "Недефинирана команда за вендора!";

using driver_tests::TReply;
using TRecordingDriver = driver_tests::TOperationRecorder;

// The logger writes into the temp folder and stamps entries with the fake clock, so each log entry
// starts with that fixed time.
class SendFileTest : public ::testing::Test {
protected:
  // mDir is declared first because the settings and log paths come from it, and Fp last because it
  // needs Context built.
  SendFileTest()
      : Settings(mDir.File("ruvex.ini"), "KASSA1"),
        Logger(mDir.File("ruvex.log"), Clock),
        Context(&Settings, &Logger, &Clock, &Clock) {}

  // The device clock defaults to the computer's, so receipt openings pass the clock check.
  TFpResultPtr Run(const std::string& script) { return Fp.SendFile(script, Now()); }
  TDateTime Now() const { return support::Now(Clock); }
  // The driver reads these settings, or writes to this log, from now on.
  void Use(const support::TPrgSettings& settings) { Context = support::TContext(&settings, &Logger, &Clock, &Clock); }
  // Replaces the log while keeping this fixture's settings; the log is handed over by address, so
  // it must outlive the runs that use it.
  void Use(support::TLogger& log) { Context = support::TContext(&Settings, &log, &Clock, &Clock); }
  // Lets a test choose the device clock, e.g. late, early or unreadable, for the clock check.
  TFpResultPtr Run(const std::string& script, TDateTime fpDateTime) { return Fp.SendFile(script, fpDateTime); }

  std::string LogText() const { return fakes::ReadFile(Logger.FileName()); }
  // The timestamp is the fake clock's fixed time; each entry ends with an empty line.
  static std::string LogEntry(const std::string& line) {
    return "2024-03-05 14:07:09\r\nTFpBasic.SendFile line not recognized aLine: " + line + "\r\n\r\n";
  }
  // The one line that tells why a script ended without any line result.
  static std::string NothingRanEntry(bool hadLines) {
    return std::string("2024-03-05 14:07:09\r\n") +
           (hadLines ? "TFpBasic.SendFile: no line of the script was a known command, nothing was sent to the "
                       "device (fields are separated by \";\", the script is UTF-8 text)"
                     : "TFpBasic.SendFile: the script is empty, nothing was sent to the device") +
           "\r\n\r\n";
  }

  fakes::TTempDir mDir;
  fakes::FakeClock Clock;  // 2024-03-05 14:07:09
  support::TPrgSettings Settings;
  support::TLogger Logger;
  support::TContext Context;
  TRecordingDriver Fp{Context};
};

using Calls = std::vector<std::string>;

TEST_F(SendFileTest, ScriptsWithoutCommandsGiveAnEmptyResult) {
  std::string expectedLog;
  // These scripts hold only line breaks in various mixes, so each counts as empty and logs the
  // empty-script entry, not an unknown-line one.
  for (const char* script : {"", "\r\n", "\n\n\r\r\n", "\r"}) {
    auto result = Run(script);
    EXPECT_EQ(result->ResultType, model::fprNone) << script;
    EXPECT_EQ(result->ResultText, "");
    EXPECT_TRUE(result->Details.empty());
    expectedLog += NothingRanEntry(false);
  }
  EXPECT_TRUE(Fp.Calls.empty());
  EXPECT_EQ(LogText(), expectedLog);
}

TEST_F(SendFileTest, UnrecognisedLinesAreLoggedAsWrittenAndSkipped) {
  // A line of blanks is not empty; command names the script does not accept; texts naming no command.
  const std::vector<std::string> lines = {
      " ", "Hello;1", "None", "DateTimeGet", "PaymentMethodCash;;", "FiscalBon Start"};
  std::string script;
  std::string expectedLog;
  // Each line is logged exactly as written, a lone blank included, and one closing entry says
  // nothing ran.
  for (const auto& line : lines) {
    script += line + "\r\n";
    expectedLog += LogEntry(line);
  }
  expectedLog += NothingRanEntry(true);
  auto result = Run(script);
  EXPECT_EQ(result->ResultType, model::fprNone);
  EXPECT_EQ(result->ResultText, "");
  EXPECT_TRUE(result->Details.empty());
  EXPECT_TRUE(Fp.Calls.empty());
  EXPECT_EQ(LogText(), expectedLog);

  // An unknown line does not end the script; the known line after it still runs.
  auto goesOn = Run("Bogus\nXReport");
  EXPECT_EQ(goesOn->ResultType, model::fprOk);
  EXPECT_EQ(Fp.Calls, Calls{"XReport"});
}

TEST_F(SendFileTest, AnyLineBreakAnyCaseAndTrailingSeparators) {
  // Names match in any case and after leading blanks, and a trailing separator or tab does not
  // stop the match, while each detail keeps its line as written.
  auto result = Run("fiscalbonend\r\nXREPORT\rZReport\nFiscalBonEnd ;\r\n  FiscalBonCancel\t\n");
  EXPECT_EQ(result->ResultType, model::fprOk);
  EXPECT_EQ(Fp.Calls, (Calls{"FiscalBonEnd", "XReport", "ZReport", "FiscalBonEnd", "FiscalBonCancel"}));
  ASSERT_EQ(result->Details.size(), 5u);
  EXPECT_EQ(result->Details[3]->Request, "FiscalBonEnd ;");
  EXPECT_EQ(result->Details[4]->Request, "  FiscalBonCancel\t");
  // Recognised lines add nothing to the log.
  EXPECT_EQ(LogText(), "");
}

TEST_F(SendFileTest, ReceiptRunsAndTheLastLineFillsTheResult) {
  // Only the fourth reply, for FiscalBonEnd, carries text and device numbers; the result takes
  // them from that last line.
  Fp.Replies = {{}, {}, {}, {.Text = "closed", .FpNo = "DY448598", .FpMem = "36607131", .FpBonNo = "112"}};
  // Thirty seconds behind is within the clock tolerance, so the opening runs, and the result's
  // device time is this value as passed.
  const TDateTime fpClock = Now() - 30 * kSecond;
  auto result =
      Run("FiscalBonStart;;;\r\nFiscalBonItem;Хляб;;Б;1,20;2\r\nFiscalBonTotal;;;Cash\r\nFiscalBonEnd\r\n", fpClock);
  EXPECT_EQ(Fp.Calls,
            (Calls{"FiscalBonStart|1|0000|", "FiscalBonItem|Хляб||Б|1.2|2", "FiscalBonTotal|||P|0", "FiscalBonEnd"}));
  EXPECT_EQ(result->ResultType, model::fprOk);
  EXPECT_EQ(result->ResultText, "closed");
  EXPECT_EQ(result->FpNo, "DY448598");
  EXPECT_EQ(result->FpMem, "36607131");
  EXPECT_EQ(result->FpBonNo, "112");
  EXPECT_EQ(result->FpDateTime, fpClock);
  ASSERT_EQ(result->Details.size(), 4u);
  EXPECT_EQ(result->Details[1]->Request, "FiscalBonItem;Хляб;;Б;1,20;2");
}

struct LineCase {
  const char* Line;
  const char* Call;
};

// Fields are trimmed, extra fields ignored, payment and storno names matched in any case, and
// dates completed to seconds.
TEST_F(SendFileTest, FieldsReachTheDriverConverted) {
  const LineCase cases[] = {
      {"FiscalBonItem;a;b;В;1.20;", "FiscalBonItem|a|b|В|1.2|1"},   // empty quantity sells one
      {"FiscalBonItem;a;b;В;1,20;x", "FiscalBonItem|a|b|В|1.2|1"},  // so does a quantity that is no number
      {"FiscalBonItem; a ; b ;В;-0,5;1.5;extra", "FiscalBonItem|a|b|В|-0.5|1.5"},
      {"FiscalBonTotal;t1;t2;card;12.5", "FiscalBonTotal|t1|t2|C|12.5"},
      {"FiscalBonTotal;;;CASH;0,01;ignored", "FiscalBonTotal|||P|0.01"},
      {"FiscalBonTextLine;  Благодарим  ", "FiscalBonTextLine|Благодарим"},
      {"FiscalBonTextLine;", "FiscalBonTextLine|"},
      {"CashInOut;-20", "CashInOut|-20"},
      {"CashInOut;+1,5", "CashInOut|1.5"},
      {"FiscalBonStart;3;pw;UNP-7", "FiscalBonStart|3|pw|UNP-7"},
      {"FiscalBonStorno;5;pw;U1;return;42;2024-03-01 10:00;DT123456",
       "FiscalBonStorno|5|pw|U1|R|42|2024-03-01 10:00:00|DT123456"},
      {"ReportPeriodShort;2024-03-01;2024-03-31 23:59:59", "ReportPeriodShort|2024-03-01 00:00:00|2024-03-31 23:59:59"},
      {"DateTimeSet;2024-01-02 03:04", "SetDateTime|2024-01-02 03:04:00"},
      {"DateTimeSet", "SetDateTime|2024-03-05 14:07:09"},  // the computer's time
      {"DateTimeSet;", "SetDateTime|2024-03-05 14:07:09"},
  };
  // Each line is a whole script on its own; Calls is cleared so each case sees only its own call.
  for (const auto& c : cases) {
    Fp.Calls.clear();
    auto result = Run(c.Line);
    EXPECT_EQ(result->ResultType, model::fprOk) << c.Line << ": " << result->ResultText;
    EXPECT_EQ(Fp.Calls, Calls{c.Call}) << c.Line;
  }
}

// Takes the parser's own message for a malformed date, so the expectations follow whatever text it
// gives.
std::string ErrorOf(const std::string& date) {
  try {
    support::ParseIsoDateTime(date);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST_F(SendFileTest, MalformedLinesEndTheScriptWithTheirMessage) {
  const std::string badDate = ErrorOf("2024-3-1");
  // A missing field reports the first index read that is out of range; e.g. FiscalBonItem;a;b;В
  // has fields 0 to 3, so reading the price at index 4 fails with (4).
  const struct {
    const char* Line;
    std::string Message;
  } cases[] = {
      {"FiscalBonItem", "List index out of bounds (1)"},
      {"FiscalBonItem;a;b;В", "List index out of bounds (4)"},
      {"FiscalBonItem;a;b;В;1.20", "List index out of bounds (5)"},
      {"FiscalBonTotal", "List index out of bounds (3)"},  // the payment name is read first
      {"FiscalBonTotal;;", "List index out of bounds (3)"},
      {"FiscalBonTextLine", "List index out of bounds (1)"},
      {"CashInOut", "List index out of bounds (1)"},
      {"FiscalBonStart;;", "List index out of bounds (3)"},
      {"FiscalBonStorno;;;;Error;1;2024-03-01", "List index out of bounds (7)"},
      {"ReportPeriodShort;2024-03-01", "List index out of bounds (2)"},
      {"FiscalBonTotal;;;Cash;", "'' is not a valid floating point value"},
      {"FiscalBonItem;a;b;В;1,2.3;1", "'1.2.3' is not a valid floating point value"},
      {"FiscalBonItem;a;b;В;1 000;1", "'1 000' is not a valid floating point value"},
      {"FiscalBonItem;a;b;В;1e3;1", "'1e3' is not a valid floating point value"},
      {"CashInOut;abc", "'abc' is not a valid floating point value"},
      {"CashInOut;-", "'-' is not a valid floating point value"},
      {"FiscalBonTotal;;;Delayed;1", kUndefined},
      {"FiscalBonTotal;;;;1", kUndefined},
      {"FiscalBonTotal;;;Cash2", kUndefined},
      {"FiscalBonStorno;;;;Decrease;1;2024-03-01;X", kUndefined},
      {"FiscalBonStorno;;;;Oops;1;2024-03-01;X", kUndefined},
      {"FiscalBonStorno;;;;Error;1;2024-3-1;X", badDate},
      {"ReportPeriodShort;2024-3-1;2024-03-31", badDate},
      {"DateTimeSet;2024-03-05", "'' is not a valid integer value"},
  };
  // Each bad line stands before an XReport that must not run: the error ends the script with no
  // detail and no call, and the device number is the lower-case station name.
  for (const auto& c : cases) {
    Fp.Calls.clear();
    auto result = Run(std::string(c.Line) + "\r\nXReport");
    EXPECT_EQ(result->ResultType, model::fprError) << c.Line;
    EXPECT_EQ(result->ResultText, c.Message) << c.Line;
    EXPECT_EQ(result->FpNo, "kassa1") << c.Line;
    EXPECT_TRUE(result->Details.empty()) << c.Line;
    EXPECT_TRUE(Fp.Calls.empty()) << c.Line;
  }
}

// Without a setting the limit is 180 s, so 180.999 passes and 181 fails; a non-numeric value acts
// the same, a limit of 10 allows 10 s but not 11, and -1 rejects even an exact clock.
TEST_F(SendFileTest, ClockCheckGuardsReceiptOpenings) {
  const struct {
    const char* Tolerance;  // nullptr: no setting
    double OffsetS;
    bool Passes;
  } cases[] = {
      {nullptr, 180, true},   {nullptr, -180, true}, {nullptr, 180.999, true}, {nullptr, 181, false},
      {nullptr, -181, false}, {"abc", 180, true},    {"abc", 181, false},      {"", 181, false},
      {"10", 10, true},       {"10", 11, false},     {"-1", 0, false},
  };
  for (const char* line : {"FiscalBonStart;;;", "FiscalBonStorno;;;;Error;1;2024-03-01;X"}) {
    for (const auto& c : cases) {
      // The settings are rebuilt for each case and handed to the driver through Use.
      support::TPrgSettings settings(mDir.File("clock.ini"), "kassa1");
      if (c.Tolerance) settings.SetValue("FpClockDifferenceToleranceS", c.Tolerance);
      Use(settings);
      Fp.Calls.clear();
      // The offset in seconds is turned into days; a passing case makes exactly one call, a
      // failing one none.
      auto result = Run(line, Now() + c.OffsetS * kSecond);
      const std::string label = std::string(line) + " tolerance " + (c.Tolerance ? c.Tolerance : "none") + " offset " +
                                std::to_string(c.OffsetS);
      EXPECT_EQ(result->ResultType, c.Passes ? model::fprOk : model::fprDateTimeNotCorrect) << label;
      EXPECT_EQ(Fp.Calls.size(), c.Passes ? 1u : 0u) << label;
    }
  }
}

TEST_F(SendFileTest, ClockMessageShowsTheDeviceTime) {
  // The check comes before any field is read.
  auto late = Run("FiscalBonStart", Now() + 181 * kSecond);
  EXPECT_EQ(late->ResultType, model::fprDateTimeNotCorrect);
  // The device time shown is the fake clock plus 181 s, 14:07:09 becoming 14:10:10, in
  // day.month.year form.
  EXPECT_EQ(late->ResultText,
            "Невъзможно отпечатване на касов бон!\rДатата и часът 05.03.2024 14:10:10 на ФУ не са верни, моля "
            "настройте ги!");
  ASSERT_EQ(late->Details.size(), 1u);
  EXPECT_EQ(late->Details[0]->Request, "FiscalBonStart");

  // An unreadable device clock (0) always fails, shown as a date without time.
  auto unread = Run("XReport\nFiscalBonStart;;;\nFiscalBonEnd", 0);
  EXPECT_EQ(unread->ResultText,
            "Невъзможно отпечатване на касов бон!\rДатата и часът 30.12.1899 на ФУ не са верни, моля настройте ги!");
  EXPECT_EQ(unread->Details.size(), 2u);
  EXPECT_EQ(Fp.Calls, Calls{"XReport"});
}

// The cases show the order: a code in the line beats settings, which beat the defaults; openings
// ignore storno settings, and storno ignores the general settings, using storno settings, then
// storno defaults, then 1/0000.
TEST_F(SendFileTest, OperatorCodesAndPasswords) {
  const char* const start = "FiscalBonStart;;;u";
  const char* const storno = "FiscalBonStorno;;;u;Error;1;2024-03-01;X";
  const struct {
    std::vector<std::pair<const char*, const char*>> Settings;
    bool StornoDefaults;
    const char* Line;
    const char* Call;
    // clang-format off
  } cases[] = {
      {{}, false, start, "FiscalBonStart|1|0000|u"},
      {{{"OperatorCode", "7"}, {"OperatorPassword", "7777"}}, false, start, "FiscalBonStart|7|7777|u"},
      {{{"OperatorCode", "7"}, {"OperatorPassword", "7777"}}, false, "FiscalBonStart;3;pw;u",
       "FiscalBonStart|3|pw|u"},
      {{{"OperatorStornoCode", "8"}}, false, start, "FiscalBonStart|1|0000|u"},
      // The storno chain never reads OperatorCode/OperatorPassword.
      {{{"OperatorCode", "7"}, {"OperatorPassword", "7777"}}, false, storno,
       "FiscalBonStorno|1|0000|u|E|1|2024-03-01 00:00:00|X"},
      {{{"OperatorCode", "7"}, {"OperatorPassword", "7777"}}, true, storno,
       "FiscalBonStorno|9|9999|u|E|1|2024-03-01 00:00:00|X"},
      {{{"OperatorStornoCode", "8"}, {"OperatorStornoPassword", "8888"}}, true, storno,
       "FiscalBonStorno|8|8888|u|E|1|2024-03-01 00:00:00|X"},
      {{{"OperatorStornoCode", "8"}}, true, "FiscalBonStorno;4;p;u;Error;1;2024-03-01;X",
       "FiscalBonStorno|4|p|u|E|1|2024-03-01 00:00:00|X"},
  };
  // clang-format on
  for (const auto& c : cases) {
    support::TPrgSettings settings(mDir.File("chain.ini"), "kassa1");
    for (const auto& [key, value] : c.Settings) settings.SetValue(key, value);
    Use(settings);
    // Set in every case, empty when unused, because the recorder keeps them from one case to the
    // next.
    Fp.SetStornoDefaults(c.StornoDefaults ? "9" : "", c.StornoDefaults ? "9999" : "");
    Fp.Calls.clear();
    auto result = Run(c.Line);
    EXPECT_EQ(result->ResultType, model::fprOk) << c.Call << ": " << result->ResultText;
    EXPECT_EQ(Fp.Calls, Calls{c.Call});
  }
}

TEST_F(SendFileTest, StopsAtTheFirstLineThatFails) {
  // The second line's reply fails; the result takes its type, text and device numbers, and the
  // last two lines never run.
  Fp.Replies = {{}, {.Type = model::fprCommandError, .Text = "Грешна команда", .FpNo = "DY1", .FpBonNo = "5"}};
  auto result = Run("FiscalBonStart;;;\nFiscalBonItem;a;;Б;1;1\nFiscalBonTotal;;;Cash\nFiscalBonEnd", Now());
  EXPECT_EQ(result->ResultType, model::fprCommandError);
  EXPECT_EQ(result->ResultText, "Грешна команда");
  EXPECT_EQ(result->FpNo, "DY1");
  EXPECT_EQ(result->FpBonNo, "5");
  ASSERT_EQ(result->Details.size(), 2u);
  EXPECT_EQ(result->Details[1]->Request, "FiscalBonItem;a;;Б;1;1");
  EXPECT_EQ(Fp.Calls.size(), 2u);
}

// For a status error the text, status errors and raw response are joined, each non-empty one
// followed by CR LF; a command error keeps just its text.
TEST_F(SendFileTest, StatusErrorTextJoinsTheNonEmptyParts) {
  const struct {
    TFpResultType Type;
    const char *Text, *StatusErrors, *Raw, *Expected;
  } cases[] = {
      {model::fprStatusError, "Грешка", "(0.5) Синтактична грешка", "0x0030: 1",
       "Грешка\r\n(0.5) Синтактична грешка\r\n0x0030: 1\r\n"},
      {model::fprStatusError, "", "(0.5) Синтактична грешка", "", "(0.5) Синтактична грешка\r\n"},
      {model::fprStatusError, "", "", "", ""},
      {model::fprCommandError, "Грешка", "(0.5) x", "raw", "Грешка"},
  };
  for (const auto& c : cases) {
    Fp.Replies = {{.Type = c.Type, .Text = c.Text, .StatusErrors = c.StatusErrors, .ResponseRaw = c.Raw}};
    auto result = Run("XReport");
    EXPECT_EQ(result->ResultType, c.Type);
    EXPECT_EQ(result->ResultText, c.Expected);
  }
}

// The notice is added only when an opening fails with a status or general error while the device
// reports a receipt open; a command error or a closed receipt leaves the text as it is.
TEST_F(SendFileTest, OpenReceiptPrefixWhenTheDeviceRefusesAnOpening) {
  const std::string prefix = "Вече има отворен бон, откажете го преди да изпратите друг.\r\n";
  const struct {
    TFpResultType Type;
    bool BonOpen;
    bool Prefixed;
  } cases[] = {
      {model::fprStatusError, true, true},
      {model::fprError, true, true},
      {model::fprCommandError, true, false},
      {model::fprStatusError, false, false},
  };
  for (const char* line : {"FiscalBonStart;;;", "FiscalBonStorno;;;;Error;1;2024-03-01;X"}) {
    for (const auto& c : cases) {
      Fp.Replies = {{.Type = c.Type, .Text = "Refused", .BonOpen = c.BonOpen}};
      auto result = Run(line);
      ASSERT_EQ(result->Details.size(), 1u);
      EXPECT_EQ(result->Details[0]->ResultText, c.Prefixed ? prefix + "Refused" : "Refused") << line;
      EXPECT_EQ(result->FpIsBonOpen, c.BonOpen);
    }
  }
  // Lines other than openings keep their text.
  Fp.Replies = {{.Type = model::fprStatusError, .Text = "Refused", .BonOpen = true}};
  // A status error on FiscalBonEnd only gains its CR LF.
  EXPECT_EQ(Run("FiscalBonEnd")->ResultText, "Refused\r\n");
}

// The second line fails by running the base operation, by a thrown transport failure, or by a null
// result.
TEST_F(SendFileTest, ErrorsRaisedByTheDriverEndTheScriptKeepingEarlierLines) {
  const struct {
    TReply Reply;
    std::string Message;  // empty: any message
  } cases[] = {
      {{.CallBase = true}, ""},  // an operation the family lacks
      {{.Throw = "Портът COM3 не може да бъде отворен"}, "Портът COM3 не може да бъде отворен"},
      {{.Null = true}, ""},
  };
  for (const auto& c : cases) {
    Fp.Calls.clear();
    Fp.Replies = {{.FpNo = "DY1", .FpMem = "36607131", .FpBonNo = "7"}, c.Reply};
    // 45000 is the device clock passed in; after the raised error the result's device time is back
    // at 0.
    auto result = Run("XReport\nReportPeriodShort;2024-03-01;2024-03-02\nZReport", 45000);
    EXPECT_EQ(result->ResultType, model::fprError);
    if (c.Message.empty())
      EXPECT_FALSE(result->ResultText.empty());
    else
      EXPECT_EQ(result->ResultText, c.Message);
    // Only the station name remains as device number; the XReport reply's numbers do not reach the
    // top-level result.
    EXPECT_EQ(result->FpNo, "kassa1");
    EXPECT_EQ(result->FpMem, "");
    EXPECT_EQ(result->FpBonNo, "");
    EXPECT_EQ(result->FpDateTime, 0);
    ASSERT_EQ(result->Details.size(), 1u);
    EXPECT_EQ(result->Details[0]->Request, "XReport");
    EXPECT_EQ(Fp.Calls.size(), 2u);  // ZReport never ran
  }
}

// The log's folder does not exist, so the unknown line's entry cannot be written, yet the receipt
// lines around it still run.
TEST_F(SendFileTest, ALogThatCannotBeWrittenDoesNotStopTheReceipt) {
  support::TLogger unwritable(mDir.File("missing/folder/ruvex.log"));
  Use(unwritable);
  auto result = Run("FiscalBonStart;;;\nBogus line\nFiscalBonEnd");
  EXPECT_EQ(result->ResultType, model::fprOk);
  EXPECT_EQ(Fp.Calls, (Calls{"FiscalBonStart|1|0000|", "FiscalBonEnd"}));
}

// Comma and point both mark decimals, a sign and a bare leading or trailing point are accepted,
// and the text form drops needless zeros.
TEST(ScriptNumber, DecimalTextIndependentOfTheLocale) {
  const struct {
    const char* Text;
    const char* Value;
  } valid[] = {
      {"1.20", "1.2"}, {"1,20", "1.2"}, {"-0,5", "-0.5"},           {"+3", "3"}, {".5", "0.5"}, {"5.", "5"},
      {"007", "7"},    {"0.1", "0.1"},  {"123456.78", "123456.78"}, {"-0", "0"},
  };
  for (const auto& c : valid) {
    auto value = driver::TryScriptStrToDecimal(c.Text);
    ASSERT_TRUE(value.has_value()) << c.Text;
    EXPECT_EQ(value->Text(), c.Value) << c.Text;
  }
  // Digits beyond the 19 kept still give the number, not an error.
  const auto longNumber = driver::TryScriptStrToDecimal("123456789012345678901234,5");
  ASSERT_TRUE(longNumber.has_value());
  // Twenty-four integer digits: the first 19 are kept, the rest become zeros and the fraction is
  // lost.
  EXPECT_EQ(longNumber->Text(), "123456789012345678900000");
  // Rejected: lone marks or signs, two separators, blanks inside or in front, exponents, named
  // values, hex and trailing signs.
  for (const char* text : {"", ".", "-", "+-1", "1.000,5", "1 000", " 1", "1e3", "inf", "nan", "0x10", "1-"})
    EXPECT_FALSE(driver::TryScriptStrToDecimal(text).has_value()) << text;
}

TEST(ScriptLine, LinesAndFields) {
  // Fields are trimmed of blanks and tabs, and a trailing separator gives one last empty field.
  EXPECT_EQ(driver::SplitScriptLine(" X ;\t;a b;"), (std::vector<std::string>{"X", "", "a b", ""}));
}

}  // namespace
