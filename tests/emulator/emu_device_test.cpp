// The device session across families: which requests are repeats, sequence-byte ranges, the last
// request given at start.
#include "emulator/emu_device.h"

#include <gtest/gtest.h>

#include "emu_test_util.h"
#include "emulator/daisy_device.h"
#include "emulator/datecs_ab_device.h"
#include "emulator/datecs_c_device.h"
#include "emulator/eltrade_device.h"
#include "emulator/tremol_device.h"

namespace {

using emutest::ClassicReplyData;
using emutest::ClassicReplyStatus;
using emutest::ClassicRequest;
using TCreate = std::unique_ptr<emulator::IPersonality> (*)(const emulator::TDeviceSetup&);
using TFrame = std::string (*)(int seq, int command, const std::string& data);

const emulator::TIdentity kIdentity{"M1", "AB123456", "12345678"};

std::string Classic(int seq, int command, const std::string& data) { return ClassicRequest(seq, command, data); }
std::string Wide(int seq, int command, const std::string& data) { return emutest::WideFrame(seq, command, data); }
std::string Tremol(int seq, int command, const std::string& data) { return emutest::TremolFrame(seq, command, data); }

struct TFamily {
  const char* Name;
  TCreate Create;
  TFrame Frame;
  int Act;  // a command whose reply depends on its data
  std::string Data, OtherData;
  int Read;  // another command
};

const TFamily kDaisy{"daisy", &emulator::CreateDaisyDevice, &Classic, 0x46, "10", "20", 0x3E};
const TFamily kDatecsA{"datecs-a", &emulator::CreateDatecsADevice, &Classic, 0x46, "10", "20", 0x3E};
const TFamily kDatecsB{"datecs-b", &emulator::CreateDatecsBDevice, &Classic, 0x46, "10", "20", 0x3E};
const TFamily kDatecsC{"datecs-c", &emulator::CreateDatecsCDevice, &Wide, 0x46, "0\t10\t", "0\t20\t", 0x3E};
const TFamily kEltrade{"eltrade", &emulator::CreateEltradeDevice, &Classic, 0x46, "10", "20", 0x3E};
// An X report is acknowledged with "00", an unknown report type with a syntax error.
const TFamily kTremol{"tremol", &emulator::CreateTremolDevice, &Tremol, 0x7F, "X", "Q", 0x68};

struct TDevice : emutest::TBench {
  explicit TDevice(const TFamily& family, emulator::TEmuSettings settings = {}, std::vector<std::string> faults = {})
      : TBench(family.Create, kIdentity, std::move(faults), 0, settings) {}
  bool LastWasRepeat() const {
    const std::string& line = Journal.back();
    return line.find(" repeat") != std::string::npos;
  }
};

TEST(EmuDevice, EachFamilyKnowsARepeatByItsOwnRule) {
  enum { Same, OtherCommand, OtherData, OtherSeq };
  struct TCase {
    TFamily Family;
    bool Repeats[4];  // same request again; same sequence byte with another command; with other data; new byte
  };
  const TCase cases[] = {
      {kDaisy, {true, false, true, false}},   {kDatecsA, {true, true, true, false}},
      {kDatecsB, {true, true, true, false}},  {kDatecsC, {true, true, true, false}},
      {kEltrade, {true, true, true, false}},  {kTremol, {true, false, false, false}},
  };
  for (const TCase& c : cases) {
    const TFamily& f = c.Family;
    const std::string second[] = {f.Frame(0x22, f.Act, f.Data), f.Frame(0x22, f.Read, ""),
                                  f.Frame(0x22, f.Act, f.OtherData), f.Frame(0x23, f.Act, f.OtherData)};
    for (int i : {Same, OtherCommand, OtherData, OtherSeq}) {
      SCOPED_TRACE(std::string(f.Name) + " case " + std::to_string(i));
      TDevice device(f);
      const std::string first = device.Send(f.Frame(0x22, f.Act, f.Data));
      ASSERT_FALSE(first.empty());
      const std::string reply = device.Send(second[i]);
      EXPECT_EQ(device.LastWasRepeat(), c.Repeats[i]);
      // A repeat is the last message byte for byte, its command byte included.
      if (c.Repeats[i])
        EXPECT_EQ(reply, first);
      else
        EXPECT_NE(reply, first);
    }
  }
}

TEST(EmuDevice, ARepeatChangesNothingInTheDevice) {
  TDevice device(kDatecsB);
  const std::string cashIn = device.Send(ClassicRequest(0x22, 0x46, "10"));
  EXPECT_EQ(ClassicReplyData(cashIn), "P,10.00,10.00,0.00");
  ASSERT_EQ(device.Roll.size(), 1u);
  // Another command and other data under the same sequence byte: neither is carried out.
  EXPECT_EQ(device.Send(ClassicRequest(0x22, 0x30, "1,0,1")), cashIn);
  EXPECT_EQ(device.Send(ClassicRequest(0x22, 0x46, "5")), cashIn);
  EXPECT_EQ(device.Journal[1], "seq=22 cmd=30 data=312C302C31 repeat");

  const std::string counters = device.Send(ClassicRequest(0x23, 0x3E, ""));
  EXPECT_EQ(static_cast<unsigned char>(ClassicReplyStatus(counters)[2]) & 0x08, 0) << "no receipt was opened";
  EXPECT_EQ(ClassicReplyData(device.Send(ClassicRequest(0x24, 0x46, "5"))), "P,15.00,15.00,0.00");
  EXPECT_EQ(device.Roll.size(), 2u);
}

TEST(EmuDevice, MarksSequenceBytesOutsideTheFamilysRange) {
  struct TCase {
    TFamily Family;
    int Seq;
    bool Marked;
  };
  const TCase cases[] = {
      {kDatecsA, 0x7F, false}, {kDatecsA, 0x80, true}, {kDatecsB, 0x80, true},  {kEltrade, 0x7F, false},
      {kEltrade, 0x80, true},  {kTremol, 0x9F, false}, {kTremol, 0xA0, true},   {kDaisy, 0xFF, false},
      {kDaisy, 0x20, false},   {kDaisy, 0x1F, true},   {kDatecsC, 0xFF, false}, {kDatecsC, 0x1F, true},
  };
  for (const TCase& c : cases) {
    TDevice device(c.Family);
    // Answered as usual all the same.
    EXPECT_FALSE(device.Send(c.Family.Frame(c.Seq, c.Family.Read, "")).empty()) << c.Family.Name << " " << c.Seq;
    EXPECT_EQ(device.Journal.back().find(" seq-out-of-range") != std::string::npos, c.Marked)
        << c.Family.Name << " " << device.Journal.back();
  }
  // The markers in their order, before the faults.
  TDevice device(kDatecsA, {}, {"0x3E:delay=5"});
  device.Send(ClassicRequest(0x80, 0x3E, ""));
  device.Send(ClassicRequest(0x80, 0x3E, ""));
  EXPECT_EQ(device.Journal.back(), "seq=80 cmd=3E data= repeat seq-out-of-range faults=0x3E:delay=5");
}

TEST(EmuDevice, StartsFromTheLastRequestGiven) {
  emulator::TEmuSettings settings;
  settings.LastRequest = emulator::TEmuSettings::TLastRequest{0x22, 0x5A};
  // Its last message is the real reply to that request.
  const std::string diagnostic = TDevice(kDatecsA).Send(ClassicRequest(0x22, 0x5A));

  TDevice datecs(kDatecsA, settings);
  EXPECT_TRUE(datecs.Device->Feed("", 0).empty()) << "nothing is sent at start";
  EXPECT_TRUE(datecs.Journal.empty());
  EXPECT_EQ(datecs.Send(ClassicRequest(0x22, 0x30, "1,0000,1")), diagnostic);
  EXPECT_TRUE(datecs.LastWasRepeat());

  // Daisy wants the command to repeat as well: an opening under 22h is carried out.
  TDevice daisy(kDaisy, settings);
  const std::string opened = daisy.Send(ClassicRequest(0x22, 0x30, "1,1,"));
  EXPECT_FALSE(daisy.LastWasRepeat());
  EXPECT_NE(static_cast<unsigned char>(ClassicReplyStatus(opened)[2]) & 0x08, 0);

  // A command the family's frame cannot carry.
  settings.LastRequest = emulator::TEmuSettings::TLastRequest{0x22, 0x10A};
  EXPECT_THROW(TDevice(kDaisy, settings), emulator::ESettingsError);
  EXPECT_NO_THROW(TDevice(kDatecsC, settings));
}

TEST(EmuDevice, FrameRuleRepeatsOnlyTheWholeFrame) {
  emulator::TEmuSettings settings;
  settings.Repeat = emulator::TEmuSettings::TRepeatRule::Frame;
  for (const TFamily& family : {kDatecsA, kDaisy}) {
    TDevice device(family, settings);
    const std::string first = device.Send(ClassicRequest(0x22, 0x46, "10"));
    EXPECT_NE(device.Send(ClassicRequest(0x22, 0x46, "20")), first) << family.Name;
    EXPECT_FALSE(device.LastWasRepeat()) << family.Name;
    const std::string clock = device.Send(ClassicRequest(0x23, 0x3E, ""));
    EXPECT_EQ(device.Send(ClassicRequest(0x23, 0x3E, "")), clock) << family.Name;
    EXPECT_TRUE(device.LastWasRepeat()) << family.Name;
  }
}

}  // namespace
