/*
 * Tests the framed request/reply engine through a small test device, a fake serial port and a fake
 * clock. TTestDevice fills the command, result and status tables. SendCommand builds a frame with
 * the next sequence number and writes it, then reads the reply in cycles of timed reads. It
 * resends the same frame on silence or a bad reply, up to five transmissions, unless parFast asks
 * for one. Replies are scripted as chunks with delays, so the pauses, resends, result type and
 * decoded fields can be checked exactly. Parameterised tables cover single exchanges and check
 * that fixed and default timing agree. Later tests cover checksums, frame validation, status bits
 * and the receipt operations built on SendCommand.
 */
#include "protocol/framed_engine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/fake_serial_port.h"
#include "fakes/timing_modes.h"
#include "support/context.h"

namespace {

using namespace model::literals;

using fakes::Bytes;
using fakes::Reply;
using fakes::ReplyChunk;
using model::TFpCommand;
using model::TFpResult;
using model::TFpResultType;

// A minimal member of the family: the two control bytes, a few commands and three status bits.
class TTestDevice final : public protocol::TFPBaisicDaisyDatecs {
public:
  // InitVendorData is called from this constructor, where the TTestDevice override is the one that
  // runs. The table entries then give each command a byte and map two result types to the reply
  // codes 0x15 and 0x16.
  explicit TTestDevice(const support::TContext& context) : TFPBaisicDaisyDatecs(context) {
    InitVendorData();
    mCommandTable.Add(TFpCommand::DiagnosticInfoGet, 0x5A);
    mCommandTable.Add(TFpCommand::XReport, 0x45);
    // XReport and ZReport share command byte 0x45; the data digit each sends tells them apart.
    mCommandTable.Add(TFpCommand::ZReport, 0x45);
    mCommandTable.Add(TFpCommand::FiscalBonTotal, 0x35);
    mCommandTable.Add(TFpCommand::FiscalBonEnd, 0x38);
    mCommandTable.Add(TFpCommand::FiscalBonNumberGet, 0x71);
    mCommandTable.Add(TFpCommand::CashInOut, 0x46);
    mResultTable.Add(model::fprCommandError, 0x15);
    mResultTable.Add(model::fprWait, 0x16);
  }
  void InitVendorData() override {
    // Each status entry gives a byte.bit position, whether a set bit is an error, its text and an
    // optional hint. Here 0.0 and 1.1 are errors and 2.3 is only informational.
    mStatusList.Add("0.0", true, "(0.0*) Синтактична грешка");
    mStatusList.Add("1.1", true, "(1.1*) Неразрешена команда", "Проверете режима.");
    mStatusList.Add("2.3", false, "(2.3) Отворен е фискален бон");
  }
  // Sends DiagnosticInfoGet and builds FpMem from the raw reply, so a test can tell which reply
  // this call consumed.
  driver::TFpResultPtr GetStatus(bool parFast) override {
    auto result = std::make_unique<TFpResult>();
    SendCommand(TFpCommand::DiagnosticInfoGet, "", *result, parFast);
    result->FpNo = "DY100";
    result->FpMem = "FM" + result->ResponseRaw;
    return result;
  }
  void SetSequenceNo(int n) { mSequenceNo = n; }
};

// A reply frame built independently of the engine: 01 LEN SEQ CMD data 04 status 05 CS 03.
Bytes ReplyFrame(std::uint8_t seq, std::uint8_t cmd, const std::string& ansiData, Bytes status = Bytes(6, 0x80)) {
  // The length byte is 0x20 + 11 + the data size: no data gives 0x2B, as in kReplySeq3.
  Bytes f{0x01, static_cast<std::uint8_t>(0x20 + 11 + ansiData.size()), seq, cmd};
  f.insert(f.end(), ansiData.begin(), ansiData.end());
  f.push_back(0x04);
  f.insert(f.end(), status.begin(), status.end());
  f.push_back(0x05);
  unsigned sum = 0;
  // The sum runs from the length byte through the 0x05 end marker, leaving out the 0x01 preamble.
  for (std::size_t i = 1; i < f.size(); ++i) sum += f[i];
  // Each of the four nibbles, highest first, is sent as 0x30 plus its value: 0x039C becomes 30 33
  // 39 3C.
  for (int shift = 12; shift >= 0; shift -= 4) f.push_back(static_cast<std::uint8_t>(0x30 + ((sum >> shift) & 0xF)));
  f.push_back(0x03);
  return f;
}

class FramedEngineTest : public ::testing::Test {
protected:
  // The port runs on the same fake clock as the context. It is opened and handed to the device
  // before each test body runs.
  FramedEngineTest() : port(clock) {
    port.Open();
    device.Init(&port);
  }
  // The pauses of one attempt that ends in silence: after the write, then ten empty reads.
  static std::vector<int> SilentAttempt() {
    std::vector<int> p{200};
    p.insert(p.end(), 10, 50);
    return p;
  }

  fakes::FakeClock clock;
  // With no settings object in the context, the engine uses its default timing.
  support::TContext context{nullptr, nullptr, &clock, &clock};
  fakes::FakeSerialPort port;
  TTestDevice device{context};
  // ExchangeTiming=Fixed: the engine's fixed pauses, as a device that needs them gets them.
  support::TPrgSettings fixedTiming = FixedTimingSettings();
  static support::TPrgSettings FixedTimingSettings() {
    // The path does not exist, so only the text loaded afterwards sets any value.
    support::TPrgSettings settings("/nonexistent/ruvex-test.ini", "PC1");
    settings.LoadFromText("ExchangeTiming=Fixed\r\n");
    return settings;
  }
  void UseFixedTiming() { context = support::TContext(&fixedTiming, nullptr, &clock, &clock); }
};

// ---- one request, one reply: the table ----

struct ExchangeCase {
  const char* Name;
  int SequenceBefore;  // advanced once before the frame is built
  std::uint8_t Command;
  std::string Data;
  Reply DeviceReply;
  Bytes ExpectedFrame;
  std::size_t ExpectedWrites;  // parFast false: resends show here
  TFpResultType ExpectedType;
  std::string ExpectedText;
  std::string ExpectedResponse;
  std::string ExpectedStatusCode;
};

// Six status bytes of 0x80, each printed as eight bits, most significant first.
const std::string kAll80 = "(10000000, 10000000, 10000000, 10000000, 10000000, 10000000)";

// 01 2B 23 45 04 80x6 05 30 33 39 3C 03: the device's answer to sequence 3 with no data.
const Bytes kReplySeq3 = {
    0x01,                                // preamble
    0x2B,                                // length 0x20 + 11
    0x23,                                // sequence 3
    0x45,                                // command echo
    0x04,                                // separator
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80,  // status bytes 0..5
    0x05,                                // end of checksummed part
    0x30, 0x33, 0x39, 0x3C,              // checksum 0x039C
    0x03,                                // terminator
};
// The request for sequence 3 with data "0". Requests carry no separator or status block, so they
// are 6 bytes shorter than a reply with the same data.
const Bytes kXReportSeq3 = {
    0x01,                    // preamble
    0x25,                    // length 0x20 + 4 + 1
    0x23,                    // sequence 3
    0x45,                    // command
    0x30,                    // data "0"
    0x05,                    // end of checksummed part
    0x30, 0x30, 0x3C, 0x32,  // checksum 0x00C2
    0x03,                    // terminator
};

// Copies the frame with one byte changed, to spoil a single field.
Bytes With(Bytes b, std::size_t at, std::uint8_t value) {
  b[at] = value;
  return b;
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// A reply that arrives at once, in a single chunk.
Reply Now(Bytes b) { return Reply{ReplyChunk{0, std::move(b)}}; }

// clang-format off
const std::vector<ExchangeCase> kExchangeCases = {
    {"DiagnosticInfoGetSilent", 1, 0x5A, "", Reply{},
     {
         0x01,                    // preamble
         0x24,                    // length 0x20 + 4
         0x22,                    // sequence 2
         0x5A,                    // command
         0x05,                    // end of checksummed part
         0x30, 0x30, 0x3A, 0x35,  // checksum 0x00A5
         0x03,                    // terminator
     },
     5, model::fprNoResponse, "Няма отговор!", "", ""},
    {"ReplyWithoutData", 2, 0x45, "0", Now(kReplySeq3), kXReportSeq3, 1, model::fprOk, "", "", kAll80},
    {"WaitCodesBeforeReply", 2, 0x45, "0", Now(Cat({0x16, 0x16, 0x16}, kReplySeq3)), kXReportSeq3, 1, model::fprOk,
     "", "", kAll80},
    {"WaitCodesInsideSplitReply", 2, 0x45, "0",
     Reply{{0, {0x16, 0x01, 0x2B, 0x23}}, {300, {0x16, 0x45, 0x04, 0x80, 0x80}},
           {200, {0x80, 0x16, 0x80, 0x80, 0x80, 0x05, 0x30, 0x33, 0x39, 0x3C, 0x03}}},
     kXReportSeq3, 1, model::fprOk, "", "", kAll80},
    {"CommandErrorIsNotResent", 2, 0x45, "0", Now({0x15}), kXReportSeq3, 1, model::fprCommandError,
     "Грешка в командата!", "", ""},
    {"WaitThenCommandError", 2, 0x45, "0", Now({0x16, 0x15}), kXReportSeq3, 1, model::fprCommandError,
     "Грешка в командата!", "", ""},
    {"WrongSequenceByte", 2, 0x45, "0", Now(With(kReplySeq3, 2, 0x24)), kXReportSeq3, 5, model::fprErrorInResponse,
     "", "", ""},
    {"WrongChecksum", 2, 0x45, "0", Now(With(kReplySeq3, 15, 0x3D)), kXReportSeq3, 5, model::fprErrorInResponse, "",
     "", ""},
    {"WrongTerminator", 2, 0x45, "0", Now(With(kReplySeq3, 16, 0x04)), kXReportSeq3, 5, model::fprErrorInResponse,
     "", "", ""},
    {"BytesAfterTerminator", 2, 0x45, "0", Now(Cat(kReplySeq3, {0x03})), kXReportSeq3, 5, model::fprErrorInResponse,
     "", "", ""},
    // A line that hands the request back: the echo is dropped, and nothing else came.
    {"EchoOfRequestIsNoReply", 2, 0x45, "0", Now(kXReportSeq3), kXReportSeq3, 5, model::fprNoResponse,
     "Няма отговор!", "", ""},
    {"EchoThenReply", 2, 0x45, "0", Now(Cat(kXReportSeq3, kReplySeq3)), kXReportSeq3, 1, model::fprOk, "", "",
     kAll80},
    // Every status byte has bit 7 set; the separator stands before them.
    {"StatusByteWithoutBit7", 2, 0x45, "0", Now(ReplyFrame(0x23, 0x45, "", {0x80, 0x80, 0x80, 0x00, 0x80, 0x80})),
     kXReportSeq3, 5, model::fprErrorInResponse, "", "", ""},
    {"SeparatorMissing", 2, 0x45, "0", Now(With(ReplyFrame(0x23, 0x45, "1"), 5, 0x2C)), kXReportSeq3, 5,
     model::fprErrorInResponse, "", "", ""},
    // Sequence numbers run 1..200: the 200th is 0xE8.
    {"HighestSequenceByte", 199, 0x45, "0", Now(ReplyFrame(0xE8, 0x45, "")),
     {0x01, 0x25, 0xE8, 0x45, 0x30, 0x05, 0x30, 0x31, 0x38, 0x37, 0x03}, 1, model::fprOk, "", "", kAll80},
    {"SequenceWrapsToOne", 200, 0x45, "0", Now(ReplyFrame(0x21, 0x45, "")),
     {0x01, 0x25, 0x21, 0x45, 0x30, 0x05, 0x30, 0x30, 0x3C, 0x30, 0x03}, 1, model::fprOk, "", "", kAll80},
    // Windows-1251 both ways: "Щ" is 0xD9.
    {"CyrillicDataConverted", 2, 0x45, "Щ", Now(ReplyFrame(0x23, 0x45, "\xC4\xE0,1")),
     {0x01, 0x25, 0x23, 0x45, 0xD9, 0x05, 0x30, 0x31, 0x36, 0x3B, 0x03}, 1, model::fprOk, "", "Да,1", kAll80},
};
// clang-format on

class ExchangeTable : public FramedEngineTest, public ::testing::WithParamInterface<ExchangeCase> {};

// The counter is advanced before the frame is built. SequenceBefore 2 gives sequence byte 0x23,
// and 200 wraps to 0x21.
TEST_P(ExchangeTable, FrameResultAndResends) {
  const ExchangeCase& c = GetParam();
  device.SetSequenceNo(c.SequenceBefore);
  port.Responder = [&](const Bytes&) { return c.DeviceReply; };
  TFpResult result;
  device.SendCommand(c.Command, c.Data, result, false);

  ASSERT_EQ(port.Writes.size(), c.ExpectedWrites);
  for (const Bytes& w : port.Writes) EXPECT_EQ(w, c.ExpectedFrame);  // a resend is the unchanged frame
  EXPECT_EQ(result.ResultType, c.ExpectedType);
  EXPECT_EQ(result.ResultText, c.ExpectedText);
  EXPECT_EQ(result.ResponseRaw, c.ExpectedResponse);
  EXPECT_EQ(result.StatusCode, c.ExpectedStatusCode);
  // One purge for every transmission.
  EXPECT_EQ(port.PurgeCount, static_cast<int>(c.ExpectedWrites));
}

INSTANTIATE_TEST_SUITE_P(Frames, ExchangeTable, ::testing::ValuesIn(kExchangeCases),
                         [](const auto& c) { return std::string(c.param.Name); });

// ---- a line that echoes ----

TEST_F(FramedEngineTest, EchoSplitOverReadsThenTheReply) {
  // The line hands the request back in two pieces 30 ms apart, then the real reply 20 ms later.
  // The echo must be recognised across reads.
  port.Responder = [](const Bytes& req) {
    const Bytes head(req.begin(), req.begin() + 4), tail(req.begin() + 4, req.end());
    return Reply{{0, head}, {30, tail}, {20, ReplyFrame(req[2], req[3], "ok")}};
  };
  TFpResult result;
  device.SendCommand(0x45, "0", result, false);
  EXPECT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(result.ResultType, model::fprOk);
  EXPECT_EQ(result.ResponseRaw, "ok");
}

// Seven data bytes and more make a request as long as a reply: its echo once passed for one, with
// status bits read from the request's own text.
TEST_F(FramedEngineTest, EchoOfALongRequestIsNeverTheAnswer) {
  // This line only ever echoes, so no transmission gets an answer.
  port.Responder = [](const Bytes& req) { return Now(req); };
  TFpResult result;
  // Twelve data bytes make a 22-byte request, the length of a reply carrying five data bytes.
  device.SendCommand(0x31, "Bread\t1.20*2", result, false);
  EXPECT_EQ(port.Writes.size(), 5u);
  EXPECT_EQ(result.ResultType, model::fprNoResponse);
  EXPECT_EQ(result.StatusCode, "");
  TFpResult check;
  const Bytes& request = port.Writes.front();
  // The validator itself must reject the request at the current sequence number, not only the
  // exchange around it.
  EXPECT_FALSE(device.ValidateResponseFrame(request.data(), 0, request.size(), device.SequenceNo(), check));
}

// ---- timing and attempts ----

TEST_F(FramedEngineTest, SilenceGivesFiveAttemptsWithFixedPauses) {
  UseFixedTiming();
  TFpResult result;
  device.SendCommand(0x5A, "", result, false);

  // Each attempt takes 200 + 10 × 50 = 700 ms, with a 100 ms pause between attempts but none after
  // the fifth.
  std::vector<int> expected;
  for (int attempt = 1; attempt <= 5; ++attempt) {
    auto a = SilentAttempt();
    expected.insert(expected.end(), a.begin(), a.end());
    if (attempt < 5) expected.push_back(100);
  }
  EXPECT_EQ(clock.Sleeps, expected);
  EXPECT_EQ(result.ResultType, model::fprNoResponse);
}

TEST_F(FramedEngineTest, FastSendsOnce) {
  UseFixedTiming();
  port.Responder = [](const Bytes&) { return Now(With(kReplySeq3, 2, 0x24)); };
  TFpResult result;
  device.SetSequenceNo(2);
  device.SendCommand(0x45, "0", result, true);
  EXPECT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(result.ResultType, model::fprErrorInResponse);
  // One read brings the bad frame, then a whole cycle of empty reads ends the reading.
  std::vector<int> expected{200, 50};
  auto silent = SilentAttempt();
  // begin() + 1 skips the 200 ms already listed, leaving the ten 50 ms reads.
  expected.insert(expected.end(), silent.begin() + 1, silent.end());
  EXPECT_EQ(clock.Sleeps, expected);
}

TEST_F(FramedEngineTest, ResendAfterSilenceKeepsSequenceAndSucceeds) {
  // The first transmission meets silence and the resend gets the reply. The resend reuses sequence
  // 3, so the counter ends at 3, not 4.
  port.QueueSilence();
  port.QueueReply(kReplySeq3);
  device.SetSequenceNo(2);
  TFpResult result;
  device.SendCommand(0x45, "0", result, false);
  ASSERT_EQ(port.Writes.size(), 2u);
  EXPECT_EQ(port.Writes[1], kXReportSeq3);
  EXPECT_EQ(result.ResultType, model::fprOk);
  EXPECT_EQ(device.SequenceNo(), 3);
}

TEST_F(FramedEngineTest, EachWaitCodeGrantsAnotherReadCycle) {
  // 1.5 s of wait codes, 400 ms apart: far longer than one cycle of ten reads.
  Reply reply;
  // Wait codes arrive at 0, 400, 800 and 1200 ms and the reply at 1600 ms; each code must extend
  // the reading.
  for (int i = 0; i < 4; ++i) reply.push_back({i == 0 ? 0 : 400, {0x16}});
  reply.push_back({400, kReplySeq3});
  port.Replies.push_back(reply);
  device.SetSequenceNo(2);
  TFpResult result;
  device.SendCommand(0x45, "0", result, false);
  EXPECT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(result.ResultType, model::fprOk);
}

// ---- early completion against the fixed pauses ----

struct TimingCase {
  const char* Name;
  std::vector<Reply> Replies;  // one per transmission; then silence
  TFpResultType Type;
  std::size_t Transmissions;
  bool Failure;                            // ends when the fixed timing ends
  std::optional<std::int64_t> EarlyEndMs;  // when a reply that is in ends the early exchange
};

// Splits the frame into pieces of ceil(size / pieces) bytes, gapMs apart. The 17-byte kReplySeq3
// in 6 pieces gives a step of 3, with the last 2-byte piece at 150 ms.
Reply Pieces(const Bytes& frame, std::size_t pieces, int gapMs) {
  Reply reply;
  const std::size_t step = (frame.size() + pieces - 1) / pieces;
  for (std::size_t at = 0; at < frame.size(); at += step)
    reply.push_back(
        {at == 0 ? 0 : gapMs, Bytes(frame.begin() + at, frame.begin() + std::min(frame.size(), at + step))});
  return reply;
}

// Sends count wait codes gapMs apart, then optionally a frame one gap after the last code. Twenty
// codes at 60 ms put the frame at 1200 ms.
Reply WaitBytes(int count, int gapMs, Bytes then = {}) {
  Reply reply;
  for (int i = 0; i < count; ++i) reply.push_back({i == 0 ? 0 : gapMs, {0x16}});
  if (!then.empty()) reply.push_back({gapMs, then});
  return reply;
}

// WaitBytesForTwoMinutes sends 2100 codes at 60 ms, about 126 s of "busy", so it ends in fprWait
// after a single transmission.
const std::vector<TimingCase> kTimingCases = {
    {"ReplyAtOnce", {Now(kReplySeq3)}, model::fprOk, 1, false, 0},
    {"ReplyAfterTheDevicesLatency", {Reply{{40, kReplySeq3}}}, model::fprOk, 1, false, 40},
    {"Silence", {}, model::fprNoResponse, 5, true, {}},
    {"SplitOverManyArrivals", {Pieces(kReplySeq3, 6, 30)}, model::fprOk, 1, false, 150},
    {"WaitBytesThenReply", {WaitBytes(20, 60, kReplySeq3)}, model::fprOk, 1, false, 20 * 60},
    {"WaitBytesForTwoMinutes", {WaitBytes(2100, 60)}, model::fprWait, 1, true, {}},
    {"SpoiledReply", std::vector<Reply>(5, Now(With(kReplySeq3, 15, 0x3D))), model::fprErrorInResponse, 5, true, {}},
    {"SpoiledThenGood", {Now(With(kReplySeq3, 15, 0x3D)), Now(kReplySeq3)}, model::fprOk, 2, false, {}},
    {"LostReplyThenGood", {Reply{}, Reply{{10, kReplySeq3}}}, model::fprOk, 2, false, {}},
    {"Refusal", {Reply{{30, {0x15}}}}, model::fprCommandError, 1, false, 30},
};

class TimingModes : public FramedEngineTest, public ::testing::WithParamInterface<TimingCase> {
protected:
  // Runs one exchange on its own clock, settings, line and device, so both modes start from the
  // same state. Returns the writes, their times, the result type and the clock's end time.
  fakes::TTimedExchange Exchange(bool fixed) {
    fakes::FakeClock runClock;
    support::TPrgSettings settings("/nonexistent/ruvex-test.ini", "PC1");
    if (fixed) settings.LoadFromText("ExchangeTiming=Fixed\r\n");
    const support::TContext runContext(&settings, nullptr, &runClock, &runClock);
    fakes::FakeSerialPort line(runClock);
    line.Open();
    for (const Reply& r : GetParam().Replies) line.Replies.push_back(r);
    TTestDevice fp(runContext);
    fp.Init(&line);
    fp.SetSequenceNo(2);
    TFpResult result;
    fp.SendCommand(0x45, "0", result, false);
    return {line.Writes, line.WriteTimesMs, result.ResultType, runClock.NowMs};
  }
};

TEST_P(TimingModes, SameTransmissionsAndOutcomeFailuresAtTheSameMoments) {
  const TimingCase& c = GetParam();
  // The fixed-timing run and the default run are compared against the case's expected type,
  // transmission count, failure flag and early end time.
  fakes::ExpectTimingModesAgree(Exchange(true), Exchange(false), c.Type, c.Transmissions, c.Failure, c.EarlyEndMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimingModes, ::testing::ValuesIn(kTimingCases),
                         [](const auto& c) { return std::string(c.param.Name); });

TEST_F(FramedEngineTest, DeviceBusyForeverEndsInWaitWithoutResend) {
  // A wait code every 400 ms for five minutes: the exchange gives up after two minutes of "busy".
  Reply reply;
  // 750 codes 400 ms apart span about 300 s. An end between 120 and 125 s shows that the busy
  // limit stopped the exchange, not the script.
  for (int i = 0; i < 750; ++i) reply.push_back({i == 0 ? 0 : 400, {0x16}});
  port.Replies.push_back(reply);
  TFpResult result;
  device.SendCommand(0x45, "1", result, false);
  EXPECT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(result.ResultType, model::fprWait);
  EXPECT_EQ(result.ResultText, "Изчакайте за отговор!");
  EXPECT_GT(clock.NowMs, 120000);
  EXPECT_LT(clock.NowMs, 125000);
}

TEST_F(FramedEngineTest, ReplyPastBufferSizeEndsExchange) {
  // Two pieces that fit one read each but not the reply buffer together; wait codes do not count.
  Bytes chunk(600, 0x41);
  // The first read brings 500 wait codes and 600 data bytes, and a later read brings 600 more. The
  // wait codes are left out of the count, but the 1200 data bytes still overflow.
  port.Replies.push_back(Reply{{0, Cat(Bytes(500, 0x16), chunk)}, {100, chunk}});
  TFpResult result;
  device.SendCommand(0x5A, "", result, false);
  EXPECT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(result.ResultType, model::fprErrorInResponse);
  EXPECT_NE(result.ResultText.find("1001"), std::string::npos);
}

TEST_F(FramedEngineTest, RequestDataLimitCountsCodePageBytes) {
  struct Case {
    std::string Data;
    bool Sent;
  };
  std::string cyrillic;
  for (int i = 0; i < 219; ++i) cyrillic += "Ж";  // 438 bytes of UTF-8, 219 on the wire
  // 219 bytes on the wire is the most a frame can take. 10 frame bytes plus 219 make 229, and the
  // length byte is 0x20 + 4 + 219 = 0xFF.
  const std::vector<Case> cases = {
      {std::string(219, 'A'), true}, {cyrillic, true}, {std::string(220, 'A'), false}, {cyrillic + "Ж", false}};
  for (const auto& c : cases) {
    port.Writes.clear();
    TFpResult result;
    device.SendCommand(0x36, c.Data, result, true);
    if (c.Sent) {
      ASSERT_EQ(port.Writes.size(), 1u);
      EXPECT_EQ(port.Writes[0].size(), 229u);
      EXPECT_EQ(port.Writes[0][1], 0xFF);  // the largest length byte
    } else {
      EXPECT_TRUE(port.Writes.empty());
      EXPECT_EQ(result.ResultType, model::fprError);
      EXPECT_EQ(result.ResultText, "Данните на заявката са твърде дълги: 220 байта при най-много 219 в един кадър!");
      // A refused request is written nowhere. RequestRaw still records the command number and the
      // data as given.
      EXPECT_EQ(result.RequestRaw, "0x0036: " + c.Data);
    }
  }
}

TEST_F(FramedEngineTest, TransportErrorPropagates) {
  // SendCommand must let the transport's exception out instead of turning it into a result type.
  port.Close();
  port.FailOpen = true;
  device.Init(&port);
  TFpResult result;
  EXPECT_THROW(device.SendCommand(0x5A, "", result, false), std::exception);
}

// ---- checksum, validation and status decoding ----

TEST(FramedChecksum, NibblesPlus0x30MostSignificantFirst) {
  using E = protocol::TFPBaisicDaisyDatecs;
  // 0x1A2F splits into nibbles 1, A, 2 and F, each plus 0x30: 31 3A 32 3F.
  EXPECT_EQ(E::EncodeChecksum(0x1A2F, 0x30), 0x313A323Fu);
  const std::uint8_t bytes[] = {0x00, 0xFF, 0xFF, 0x02};
  // Both ends of the range are included: bytes 1 and 2 sum to 0xFF + 0xFF = 0x1FE.
  EXPECT_EQ(E::RangeChecksum(bytes, 1, 2), E::EncodeChecksum(0x01FE, 0x30));
  // A start past the end sums nothing, which encodes as four 0x30 bytes.
  EXPECT_EQ(E::RangeChecksum(bytes, 2, 1), 0x30303030u);  // empty range
  // The sum is kept modulo 0x10000.
  std::vector<std::uint8_t> many(300, 0xFF);
  // Indices 0 to 299 cover 300 bytes. Their sum of 76500 is kept modulo 0x10000.
  EXPECT_EQ(E::RangeChecksum(many.data(), 0, 299), E::EncodeChecksum(static_cast<std::uint16_t>(300 * 0xFF), 0x30));
}

TEST_F(FramedEngineTest, ValidateLeavesResultAloneExceptTheType) {
  TFpResult result;
  result.ResultText = "kept";
  // Replacing the preamble with 0x02 makes the frame invalid from its first byte.
  const Bytes bad = With(kReplySeq3, 0, 0x02);
  EXPECT_FALSE(device.ValidateResponseFrame(bad.data(), 0, bad.size(), 3, result));
  EXPECT_EQ(result.ResultType, model::fprErrorInResponse);
  EXPECT_EQ(result.ResultText, "kept");
  // A frame may start after other bytes.
  const Bytes shifted = Cat({0xAA, 0xBB}, kReplySeq3);
  EXPECT_TRUE(device.ValidateResponseFrame(shifted.data(), 2, shifted.size(), 3, result));
  // Fewer bytes than the smallest reply are never read past.
  EXPECT_FALSE(device.ValidateResponseFrame(shifted.data(), 2, 3, 3, result));
}

TEST_F(FramedEngineTest, ErrorBitsGiveStatusErrorWithSuggestions) {
  port.Responder = [](const Bytes& req) {
    // Bit 0 of byte 0, bit 1 of byte 1 and bit 3 of byte 2 are set. The first two match error
    // entries and the third matches the informational one.
    return Now(ReplyFrame(req[2], req[3], "", {0x81, 0x82, 0x88, 0x80, 0x80, 0x80}));
  };
  TFpResult result;
  device.SendCommand(0x5A, "", result, false);
  EXPECT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(result.ResultType, model::fprStatusError);
  EXPECT_EQ(result.StatusCode, "(10000001, 10000010, 10001000, 10000000, 10000000, 10000000)");
  // StatusErrors holds only the error entries, with the hint placed after blank lines. StatusText
  // lists every set bit, errors or not.
  EXPECT_EQ(result.StatusErrors,
            " (0.0*) Синтактична грешка \r\n\r\n (1.1*) Неразрешена команда \r\n\r\n\r\n\r\nПроверете режима.\r\n");
  EXPECT_EQ(result.StatusText,
            " (0.0*) Синтактична грешка\r\n (1.1*) Неразрешена команда\r\n (2.3) Отворен е фискален бон\r\n");

  // The next clean reply clears the bits but a status error only ever raises the type.
  port.Responder = [](const Bytes& req) { return Now(ReplyFrame(req[2], req[3], "")); };
  TFpResult next;
  device.SendCommand(0x5A, "", next, false);
  EXPECT_EQ(next.ResultType, model::fprOk);
  EXPECT_EQ(next.StatusErrors, "");
  EXPECT_EQ(next.StatusText, "");
}

// ---- receipt operations common to the family ----

// Answers by command byte, with the request's own sequence byte.
class ScriptedDevice : public FramedEngineTest {
protected:
  void Answer(std::uint8_t cmd, std::string data) { mAnswers.push_back({cmd, std::move(data)}); }
  void SetUp() override {
    // Each scripted answer is used once, taking the first match by command byte. A command with no
    // answer left gets silence, so any resend shows up in Writes.
    port.Responder = [this](const Bytes& req) {
      for (auto it = mAnswers.begin(); it != mAnswers.end(); ++it)
        if (it->first == req[3]) {
          Reply r = Now(ReplyFrame(req[2], req[3], it->second));
          mAnswers.erase(it);
          return r;
        }
      return Reply{};
    };
  }
  // The data part of the n-th request written.
  std::string SentData(std::size_t n) const {
    const Bytes& w = port.Writes.at(n);
    // The data lies between the 4 header bytes and the last 6: the 0x05 marker, four checksum
    // bytes and the terminator.
    return std::string(w.begin() + 4, w.end() - 6);
  }
  std::vector<std::pair<std::uint8_t, std::string>> mAnswers;
};

TEST_F(ScriptedDevice, TotalLeavesOutZeroAmount) {
  Answer(0x35, "");
  Answer(0x35, "");
  // A zero amount is left out, so the payment letter ends the data. Text goes out in the device's
  // one-byte code page.
  device.FiscalBonTotal("Общо", "", "P", 0);
  device.FiscalBonTotal("A", "B", "C", 12.5_dec);
  ASSERT_EQ(port.Writes.size(), 2u);
  EXPECT_EQ(SentData(0), "\xCE\xE1\xF9\xEE\n\tP");
  EXPECT_EQ(SentData(1), "A\nB\tC12.5");
}

TEST_F(ScriptedDevice, EndTakesSecondReceiptNumberAndStatusNumbers) {
  Answer(0x38, "");
  Answer(0x71, "41");
  Answer(0x71, "42");
  Answer(0x5A, "777");
  // FiscalBonEnd sends the end command and asks twice for the receipt number, keeping the second
  // answer. It then reads the status through GetStatus. RequestRaw stays that of the end command.
  auto result = device.FiscalBonEnd();
  ASSERT_EQ(port.Writes.size(), 4u);
  const std::uint8_t order[] = {0x38, 0x71, 0x71, 0x5A};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(port.Writes[i][3], order[i]);
  EXPECT_EQ(result->ResultType, model::fprOk);
  EXPECT_EQ(result->FpBonNo, "42");
  EXPECT_EQ(result->FpNo, "DY100");
  EXPECT_EQ(result->FpMem, "FM777");
  EXPECT_EQ(result->RequestRaw, "0x0038: ");
}

TEST_F(ScriptedDevice, CashInOutReadsNumberOnlyWhenDone) {
  Answer(0x46, "P,120.50,0,0");
  Answer(0x71, "17");
  // A reply starting with P counts as done and is followed by a number request. A reply starting
  // with F is refused, with no number request and an explanatory text.
  auto done = device.CashInOut(-20);
  EXPECT_EQ(SentData(0), "-20");
  EXPECT_EQ(done->ResultType, model::fprOk);
  EXPECT_EQ(done->FpBonNo, "17");
  ASSERT_EQ(port.Writes.size(), 2u);

  Answer(0x46, "F,0,0,0");
  auto refused = device.CashInOut(1.5_dec);
  EXPECT_EQ(port.Writes.size(), 3u);  // no number request
  EXPECT_EQ(refused->ResultType, model::fprError);
  EXPECT_EQ(refused->ResultText,
            "Заявката е отказана. Това става, ако: \r• Касовата наличност е по-малка от заявения служебен износ."
            "\r• Има отворен фискален или служебен бон.");
  EXPECT_EQ(refused->FpBonNo, "");

  // No scripted 0x46 answer is left, so every transmission goes unanswered and the result stays
  // fprNoResponse.
  auto silent = device.CashInOut(5);  // no answer at all stays "no answer"
  EXPECT_EQ(silent->ResultType, model::fprNoResponse);
  EXPECT_EQ(silent->ResultText, "Няма отговор!");
}

TEST_F(ScriptedDevice, ReportsSendTheirModeDigit) {
  Answer(0x45, "");
  Answer(0x45, "");
  device.XReport();
  device.ZReport();
  ASSERT_EQ(port.Writes.size(), 2u);
  // XReport sends the digit 0 and ZReport the digit 1 under the shared command byte.
  EXPECT_EQ(SentData(0), "0");
  EXPECT_EQ(SentData(1), "1");
}

}  // namespace
