/*
 * Tests the per-vendor command table, the enum name conversions in TFpUtil and the baud-rate speed
 * table. The table is filled with Add and read back with GetVendorCode, which throws a
 * runtime_error for any command that has no usable entry. Names go through StrToEnum, which gives
 * 255 for anything it cannot match, and back through EnumToStr. The speed table is checked against
 * the rate names so that the two cannot drift apart.
 */
#include "model/vendor_const.h"

#include <gtest/gtest.h>

#include "model/baud_rate.h"
#include "model/device_info.h"
#include "model/errors.h"
#include "model/fp_util.h"

namespace model {
namespace {

// Passes only if GetVendorCode throws a runtime_error with exactly this message. Any other
// exception type escapes the helper, and gtest reports it as a failure of the calling test.
void ExpectUndefined(const TFPVendorConstList<TFpCommand>& table, TFpCommand command) {
  try {
    table.GetVendorCode(command);
    FAIL() << "no error for " << static_cast<int>(command);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Недефинирана команда за вендора!");
  }
}

TEST(VendorConst, LookupSeesTheFirstEntry) {
  TFPVendorConstList<TFpCommand> table;
  // Two entries for one command: the lookup must return the first one added (48), not the later
  // 49.
  table.Add(TFpCommand::FiscalBonStart, 48);
  table.Add(TFpCommand::FiscalBonStart, 49);
  // An entry may hold text instead of a number; AsText returns it as given.
  table.Add(TFpCommand::PaymentMethodCard, "C");
  EXPECT_EQ(table.GetVendorCode(TFpCommand::FiscalBonStart).AsInteger(), 48);
  EXPECT_EQ(table.GetVendorCode(TFpCommand::PaymentMethodCard).AsText(), "C");
  ExpectUndefined(table, TFpCommand::ZReport);
  // A value outside the declared commands is reported the same way as a declared command with no
  // entry.
  ExpectUndefined(table, static_cast<TFpCommand>(255));
}

TEST(VendorConst, NullEntryCountsAsUndefined) {
  TFPVendorConstList<TFpCommand> table;
  // The default-constructed code added first hides the valid 69 that follows it. The first-match
  // rule applies even to an empty entry, and an empty entry counts as undefined.
  table.Add(TFpCommand::XReport, TVendorCode());
  table.Add(TFpCommand::XReport, 69);
  ExpectUndefined(table, TFpCommand::XReport);
}

TEST(VendorConst, CodeValues) {
  EXPECT_EQ(TVendorCode(200).AsText(), "200");
  // AsInteger on text that is not a number throws EConvertError. The integer 200 reads back as its
  // decimal digits.
  EXPECT_THROW(TVendorCode("N").AsInteger(), EConvertError);
}

TEST(EnumNames, StrToEnum) {
  const struct {
    const char* name;
    int expected;
  } commands[] = {
      {"xreport", 14},        {"XREPORT", 14},
      {" XReport", 255},      {"", 255},
      {"FiscalBonStart", 5},  {"StornoReasonDecrease", 23},
      {"NoSuchCommand", 255},
  };
  // Matching ignores case but not surrounding spaces. " XReport", the empty name and an unknown
  // name all give the no-match value 255.
  for (const auto& c : commands)
    EXPECT_EQ(static_cast<int>(TFpUtil::StrToEnum<TFpCommand>(c.name)), c.expected) << '"' << c.name << '"';
  // A 300-character name is simply no match, not an error.
  EXPECT_EQ(static_cast<int>(TFpUtil::StrToEnum<TFpCommand>(std::string(300, 'a'))), 255);

  EXPECT_EQ(TFpUtil::StrToEnum<TBaudRate>("br115200"), br115200);
  EXPECT_EQ(TFpUtil::StrToEnum<TBaudRate>("BR9600"), br9600);
  // br12345 is not a defined rate, so it gives 255 like an unknown command.
  EXPECT_EQ(static_cast<int>(TFpUtil::StrToEnum<TBaudRate>("br12345")), 255);
  EXPECT_EQ(TFpUtil::StrToEnum<TCommType>("CTTCP"), ctTcp);
  EXPECT_EQ(TFpUtil::StrToEnum<TFpDeviceType>("datecsc"), TFpDeviceType::DatecsC);
  EXPECT_EQ(TFpUtil::StrToEnum<TFpResultType>("fprWait"), fprWait);
}

TEST(EnumNames, EnumToStr) {
  EXPECT_EQ(TFpUtil::EnumToStr(static_cast<TFpDeviceType>(2)), "DatecsA");
  EXPECT_EQ(TFpUtil::EnumToStr(TFpDeviceType::fpdtNone), "fpdtNone");
  EXPECT_EQ(TFpUtil::EnumToStr(fprLongResponse), "fprLongResponse");
  EXPECT_EQ(TFpUtil::EnumToStr(TFpCommand::ReportPeriodShort), "ReportPeriodShort");
  EXPECT_EQ(TFpUtil::EnumToStr(br256000), "br256000");
}

TEST(BaudRate, BitsPerSecond) {
  const struct {
    TBaudRate rate;
    int bits;
  } cases[] = {{brCustom, 9600},
               {br110, 110},
               {br9600, 9600},
               {br115200, 115200},
               {br256000, 256000},
               {static_cast<TBaudRate>(16), 0},
               {static_cast<TBaudRate>(255), 0}};
  // brCustom maps to 9600, and values past the last rate (16 and 255) map to 0.
  for (const auto& c : cases) EXPECT_EQ(BaudRateToBitsPerSecond(c.rate), c.bits) << static_cast<int>(c.rate);
  // Every name carries its own speed, so a table shifted by one line shows up here.
  for (int i = 1; i < 16; ++i) {
    const auto rate = static_cast<TBaudRate>(i);
    // For values 1 to 15 the speed and the name must agree: br9600 yields 9600, so the expected
    // name is "br" + "9600".
    EXPECT_EQ("br" + std::to_string(BaudRateToBitsPerSecond(rate)), TFpUtil::EnumToStr(rate));
  }
}

}  // namespace
}  // namespace model
