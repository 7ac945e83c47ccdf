// The device session across families: which requests are repeats, sequence-byte ranges, the last
// request given at start, a line that echoes, and device time.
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
using TChunks = std::vector<std::pair<int, std::string>>;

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
  TChunks Timed(const std::string& bytes) {
    TChunks got;
    for (const emulator::TOutChunk& chunk : Chunks(bytes)) got.emplace_back(chunk.DelayMs, chunk.Bytes);
    return got;
  }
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
      {kDaisy, {true, false, true, false}},  {kDatecsA, {true, true, true, false}},
      {kDatecsB, {true, true, true, false}}, {kDatecsC, {true, true, true, false}},
      {kEltrade, {true, true, true, false}}, {kTremol, {true, false, false, false}},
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

TEST(EmuDevice, AnEchoingLineSendsTheRequestBackFirst) {
  const std::string status = ClassicRequest(0x22, 0x5A);
  const std::string reply = TDevice(kDaisy).Send(status);
  emulator::TEmuSettings echoing;
  echoing.Echo = true;
  std::string bad = ClassicRequest(0x23, 0x5A);
  bad[5] = '\x31';
  const std::size_t half = reply.size() / 2;
  struct TCase {
    const char* Name;
    bool Echo;
    std::vector<std::string> Faults;
    std::string Request;
    TChunks Expected;
  };
  const TCase cases[] = {
      {"echo", true, {}, status, {{0, status}, {0, reply}}},
      {"echo, split reply",
       true,
       {"split=30"},
       status,
       {{0, status}, {0, reply.substr(0, half)}, {30, reply.substr(half)}}},
      // The line echoes what the device refuses or never gets all the same.
      {"echo, bad checksum", true, {}, bad, {{0, bad}, {0, "\x15"}}},
      {"echo, lost request", true, {"drop"}, status, {{0, status}}},
      {"echo-reply fault", false, {"0x5A:echo-reply"}, status, {{0, status}, {0, reply}}},
      {"echo-reply fault, other command", false, {"0x38:echo-reply"}, status, {{0, reply}}},
      {"echo fault: the echo alone", false, {"0x5A:echo"}, status, {{0, status}}},
  };
  for (const TCase& c : cases) {
    emulator::TEmuSettings settings;
    settings.Echo = c.Echo;
    TDevice device(kDaisy, settings, c.Faults);
    EXPECT_EQ(device.Timed(c.Request), c.Expected) << c.Name;
  }

  // The device acts on a request it echoes with the fault, and only while the fault lasts.
  TDevice device(kDaisy, {}, {"0x30:echo-reply*1"});
  const std::string open = ClassicRequest(0x22, 0x30, "1,1,");
  const std::string opened = device.Send(open);
  ASSERT_EQ(opened.substr(0, open.size()), open);
  EXPECT_NE(static_cast<unsigned char>(ClassicReplyStatus(opened.substr(open.size()))[2]) & 0x08, 0);
  EXPECT_EQ(device.Send(open), opened.substr(open.size()));
  EXPECT_EQ(device.Journal[0], "seq=22 cmd=30 data=312C312C faults=0x30:echo-reply*1");
}

TEST(EmuDevice, EchoingLineStillTellsAResendFromItsOwnReplyComingBack) {
  emulator::TEmuSettings echoing;
  echoing.Echo = true;
  TDevice device(kDatecsA, echoing, {"0x38:silence*1"});
  device.Send(ClassicRequest(0x22, 0x30, "1,0000,1"));
  device.Send(ClassicRequest(0x23, 0x31, "X\tA1"));
  const std::string close = ClassicRequest(0x24, 0x38);
  EXPECT_EQ(device.Send(close), close);  // the echo; the reply is lost
  // The resend is a repeat, echoed and answered, even though its echo went out last.
  const std::string answered = device.Send(close);
  ASSERT_EQ(answered.substr(0, close.size()), close);
  const std::string reply = answered.substr(close.size());
  EXPECT_EQ(ClassicReplyData(reply), "1,0000001");
  EXPECT_TRUE(device.LastWasRepeat());
  // A line that hands the reply back: the device neither acts nor echoes.
  EXPECT_EQ(device.Send(reply), "");
  EXPECT_EQ(device.Journal.back(), "echo of the last reply ignored");
  EXPECT_EQ(device.Roll.size(), 1u);
}

// Device time over TCP: no line pacing, 20 ms latency, 150 ms a printed line with wait bytes.
TEST(EmuDevice, DeviceTimeCostsLatencyAndPrinting) {
  emulator::TEmuSettings tcp;
  tcp.Timing = emulator::TEmuSettings::TTiming::Device;
  const std::string status = ClassicRequest(0x22, 0x5A);
  const std::string open = ClassicRequest(0x22, 0x30, "1,1,");
  const std::string report = ClassicRequest(0x22, 0x45, "0");
  const std::string statusReply = TDevice(kDaisy).Send(status);
  const std::string openReply = TDevice(kDaisy).Send(open);
  const std::string reportReply = TDevice(kDaisy).Send(report);
  const std::string wait = "\x16";
  // Five lines: wait bytes 60 ms apart from 80 ms to 740 ms, the reply at 770 ms.
  TChunks reportChunks{{80, wait}};
  for (int i = 0; i < 11; ++i) reportChunks.emplace_back(60, wait);
  reportChunks.emplace_back(30, reportReply);
  struct TCase {
    const char* Name;
    std::vector<std::string> Faults;
    std::string Request;
    TChunks Expected;
    const char* Time;  // what the journal line ends with
  };
  const TCase cases[] = {
      {"read", {}, status, {{20, statusReply}}, " device-ms=20"},
      {"printing", {}, open, {{80, wait}, {60, wait}, {30, openReply}}, " device-ms=170"},
      {"report", {}, report, reportChunks, " device-ms=770"},
      {"delay fault on top", {"delay=500"}, status, {{520, statusReply}}, " device-ms=520"},
      {"wait fault after the printing",
       {"wait=2/50"},
       open,
       {{80, wait}, {60, wait}, {30, wait}, {50, wait}, {50, openReply}},
       " device-ms=270"},
      {"refused by the fault plan: no printing", {"nak"}, open, {{20, "\x15"}}, " device-ms=20"},
      {"reply lost: the device prints all the same", {"silence"}, open, {{80, wait}, {60, wait}}, " device-ms=170"},
      {"request lost: no device time", {"drop"}, open, {}, "faults=drop"},
  };
  for (const TCase& c : cases) {
    TDevice device(kDaisy, tcp, c.Faults);
    EXPECT_EQ(device.Timed(c.Request), c.Expected) << c.Name;
    const std::string& line = device.Journal.back();
    EXPECT_EQ(line.substr(line.size() - std::string(c.Time).size()), c.Time) << c.Name << ": " << line;
  }

  // A repeat prints nothing: the device only sends its last message again.
  TDevice device(kDaisy, tcp);
  device.Send(open);
  EXPECT_EQ(device.Timed(open), (TChunks{{20, openReply}}));
  EXPECT_EQ(device.Journal.back(), "seq=22 cmd=30 data=312C312C repeat device-ms=20");
  // Without the profile the journal carries no time.
  TDevice instant(kDaisy);
  instant.Send(open);
  EXPECT_EQ(instant.Journal.back(), "seq=22 cmd=30 data=312C312C");
}

// Device time on a serial line of 10000 bits per second: one byte takes exactly 1 ms.
TEST(EmuDevice, DeviceTimePacesASerialLine) {
  emulator::TEmuSettings serial;
  serial.Timing = emulator::TEmuSettings::TTiming::Device;
  serial.LineBaud = 10000;
  const std::string status = ClassicRequest(0x22, 0x5A);  // 10 bytes
  const std::string clock = ClassicRequest(0x23, 0x3E);
  const std::string open = ClassicRequest(0x22, 0x30, "1,1,");  // 14 bytes
  const std::string statusReply = TDevice(kDaisy).Send(status);
  const int m = static_cast<int>(statusReply.size());
  ASSERT_EQ(status.size(), 10u);
  ASSERT_EQ(open.size(), 14u);

  // Request 10 ms, latency 20 ms, reply m ms.
  TDevice read(kDaisy, serial);
  EXPECT_EQ(read.Device->Feed(status, 1000).at(0).DelayMs, 30 + m);
  EXPECT_EQ(read.Journal.back(), "seq=22 cmd=5A data= device-ms=" + std::to_string(30 + m));

  // Printing: received at 14, busy from 34; wait bytes handed over at 94 and 154 take 1 ms each.
  TDevice print(kDaisy, serial);
  const std::string openReply = TDevice(kDaisy).Send(open);
  const int n = static_cast<int>(openReply.size());
  EXPECT_EQ(print.Timed(open), (TChunks{{95, "\x16"}, {60, "\x16"}, {29 + n, openReply}}));
  EXPECT_EQ(print.Journal.back(), "seq=22 cmd=30 data=312C312C device-ms=" + std::to_string(184 + n));

  // Bytes that came over the line in pieces count from the first one.
  TDevice pieces(kDaisy, serial);
  EXPECT_TRUE(pieces.Device->Feed(status.substr(0, 4), 1000).empty());
  std::vector<emulator::TOutChunk> out = pieces.Device->Feed(status.substr(4), 1006);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].DelayMs, 24 + m);
  EXPECT_EQ(pieces.Journal.back(), "seq=22 cmd=5A data= device-ms=" + std::to_string(30 + m));

  // Two requests in one read: the second follows the first on the line and waits for the device.
  TDevice two(kDaisy, serial);
  out = two.Device->Feed(status + clock, 1000);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].DelayMs, 30 + m);
  const int k = static_cast<int>(out[1].Bytes.size());
  EXPECT_EQ(out[1].DelayMs, 20 + k);
  EXPECT_EQ(two.Journal.back(), "seq=23 cmd=3E data= device-ms=" + std::to_string(40 + m + k));

  // An echoing line hands the request back as it passes.
  serial.Echo = true;
  TDevice echoing(kDaisy, serial);
  EXPECT_EQ(echoing.Timed(status), (TChunks{{10, status}, {20 + m, statusReply}}));
}

}  // namespace
