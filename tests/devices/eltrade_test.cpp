/*
 * Tests the Eltrade driver against TRig, a fake serial device that answers each request with a
 * six-status-byte frame echoing the request's sequence and command. Each test either runs one
 * driver operation and decodes the first frame it wrote with Command6 and Data6, or reads the
 * parsed status result. The status tests change rig.AnswerData and rig.AnswerStatus6 between
 * calls, so the order of calls inside a test matters.
 */
#include "devices/eltrade.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "devices/framed_reply.h"
#include "model/date_time.h"

namespace {

using namespace model::literals;

using devices::TFpEltrade;
using devtest::Command6;
using devtest::Data6;
using Rig = devtest::TRig<TFpEltrade>;

// Each row pairs an operation with the command byte and the data text expected in the first
// request frame; Data6 turns the Windows-1251 bytes back into UTF-8 so Cyrillic texts compare
// directly.
TEST(Eltrade, OperationsSendEltradeCommandsAndLayouts) {
  const struct {
    const char* Name;
    std::function<void(TFpEltrade&)> Run;
    std::uint8_t Command;
    const char* Data;
  } cases[] = {
      // The password is never sent.
      {"start without sale number", [](auto& fp) { fp.FiscalBonStart("1", "9999", ""); }, 0x90, "1,"},
      {"start with sale number", [](auto& fp) { fp.FiscalBonStart("1", "9999", "ED123456-0001-0000001"); }, 0x90,
       "1,ED123456-0001-0000001,"},
      {"storno",
       [](auto& fp) {
         // The arguments go out reordered: operator "2", sale number "U7", the storno mark "S",
         // fiscal memory "44123456", reason "R", document "0000123", then the date parts
         // 2024,3,5,14,7,9 zero-padded as 2024-03-05T14:07:09.
         fp.FiscalBonStorno("2", "9999", "U7", "R", "0000123", model::TDateTimeParts{2024, 3, 5, 14, 7, 9, 0},
                            "44123456");
       },
       0x90, "2,U7,S,44123456,R,0000123,2024-03-05T14:07:09"},
      {"item, texts unchanged", [](auto& fp) { fp.FiscalBonItem(" Хляб ", " бял", "Б", 2.675_dec, 1); }, 0x31,
       " Хляб \n бял\tБ2.675*1"},
      {"item, empty second text keeps LF", [](auto& fp) { fp.FiscalBonItem("Мляко", "", "А", 1.5_dec, 0.5_dec); }, 0x31,
       "Мляко\n\tА1.5*0.5"},
      {"total by card", [](auto& fp) { fp.FiscalBonTotal("", "", "L", 10); }, 0x35, "\n\tL10"},
      {"cash out", [](auto& fp) { fp.CashInOut(-20); }, 0x46, "-20"},
      {"X report", [](auto& fp) { fp.XReport(); }, 0x45, "0"},
      // No daylight-saving marker and no trailing TAB for this family.
      {"set clock", [](auto& fp) { fp.SetDateTime("2024-07-05 14:07:09"); }, 0x3D, "05-07-24 14:07:09"},
      {"status", [](auto& fp) { fp.GetStatus(false); }, 0x5A, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh rig per case keeps each case's writes apart.
    Rig rig;
    // The clock reports daylight saving, so the set-clock case shows that the driver adds no
    // marker even when DST is on.
    rig.Clock.Dst = true;
    // The responder must be installed before the operation runs, or the request would get no frame
    // back.
    rig.AnswerEvery6();
    c.Run(rig.Fp);
    // ASSERT ends this case before Writes[0] is read from an empty list.
    ASSERT_GE(rig.Port.Writes.size(), 1u);
    EXPECT_EQ(Command6(rig.Port.Writes[0]), c.Command);
    EXPECT_EQ(Data6(rig.Port.Writes[0]), c.Data);
  }
}

TEST(Eltrade, FamilyConstants) {
  TFpEltrade fp;
  const std::pair<model::TFpCommand, const char*> cases[] = {
      {model::TFpCommand::PaymentMethodCash, "P"},    {model::TFpCommand::PaymentMethodCard, "L"},
      {model::TFpCommand::PaymentMethodDelayed, "N"}, {model::TFpCommand::StornoReasonError, "O"},
      {model::TFpCommand::StornoReasonReturn, "R"},   {model::TFpCommand::StornoReasonDecrease, "T"},
  };
  // The storno reason codes checked here match the "R" used by the storno and credit-note layouts.
  for (const auto& [command, code] : cases) EXPECT_EQ(fp.CommandTable().GetVendorCode(command).AsText(), code);
  EXPECT_EQ(fp.VendorLetters(), "ED");
  // Only the length of the default password is pinned, not its content.
  EXPECT_EQ(fp.DefaultPassword().size(), 1u);
  EXPECT_EQ(fp.FpType, model::TFpDeviceType::Eltrade);
  EXPECT_TRUE(fp.CheckModel(model::TFpResult{}));
}

TEST(Eltrade, GetStatusTakesNumbersFromSevenFieldsOnly) {
  Rig rig;
  rig.AnswerEvery6();
  // Seven fields: the sixth keeps its surrounding spaces and the seventh a trailing TAB, and both
  // are expected to come back trimmed.
  rig.AnswerData = "A,B,C,D,E, ED123456 ,44123456\t";
  auto seven = rig.Fp.GetStatus(false);
  EXPECT_EQ(seven->ResultType, model::fprOk);
  EXPECT_EQ(seven->FpNo, "ED123456");
  EXPECT_EQ(seven->FpMem, "44123456");
  EXPECT_EQ(seven->FpModel, "");

  // With only six fields the numbers stay empty rather than being read from shifted positions.
  rig.AnswerData = "A,B,C,D,ED123456,44123456";
  auto six = rig.Fp.GetStatus(false);
  EXPECT_EQ(six->FpNo, "");
  EXPECT_EQ(six->FpMem, "");
}

TEST(Eltrade, BonOpenFollowsThePreviousReply) {
  // Either bit 0x08 or bit 0x20 of status byte 2 marks an open receipt.
  for (std::uint8_t mask : {std::uint8_t{0x08}, std::uint8_t{0x20}}) {
    SCOPED_TRACE(int(mask));
    Rig rig;
    rig.AnswerEvery6();
    // ORed into the reserved bit, this gives 0x88 or 0xA0.
    rig.AnswerStatus6[2] |= mask;
    EXPECT_FALSE(rig.Fp.GetStatus(false)->FpIsBonOpen);  // this reply's own bits do not count yet
    // The reply now has only the reserved bit set, yet the result reports open from the previous
    // reply; the third call then sees this plain reply and reports closed.
    rig.AnswerStatus6[2] = 0x80;
    EXPECT_TRUE(rig.Fp.GetStatus(false)->FpIsBonOpen);
    EXPECT_FALSE(rig.Fp.GetStatus(false)->FpIsBonOpen);
  }
}

TEST(Eltrade, StatusTextsAsTheDeviceDocumentsThem) {
  Rig rig;
  // 48 texts, one for each of the 8 bits of the 6 status bytes.
  EXPECT_EQ(rig.Fp.StatusList().Count(), 48u);
  rig.AnswerEvery6();
  // A healthy device keeps the top bit of every status byte set.
  auto healthy = rig.Fp.GetStatus(false);
  EXPECT_EQ(healthy->ResultType, model::fprOk);
  std::string reserved;
  // A healthy reply still lists the reserved bit 7 of every byte, each line ending in CRLF, while
  // ResultType stays ok.
  for (int i = 0; i < 6; ++i) reserved += " (" + std::to_string(i) + ".7) Резервиран \u2013 винаги е 1.\r\n";
  EXPECT_EQ(healthy->StatusText, reserved);

  // Texts cut after 67 characters stay cut.
  rig.AnswerStatus6[2] |= 0x01;  // 2.0 out of paper
  auto paper = rig.Fp.GetStatus(false);
  EXPECT_EQ(paper->ResultType, model::fprStatusError);
  // The error text keeps its cut at 67 characters and ends with an extra CRLF after its own line.
  EXPECT_EQ(paper->StatusErrors, " (2.0) # Свършила е хартията. Ако се вдигне този флаг по време на ко \r\n\r\n");
}

}  // namespace
