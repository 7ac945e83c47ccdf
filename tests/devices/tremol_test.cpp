// The Tremol driver against an in-memory port in virtual time.
#include "devices/tremol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "devices/invoice_fixture.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_serial_port.h"
#include "fakes/timing_modes.h"
#include "model/date_time.h"
#include "model/errors.h"
#include "platform/code_page.h"
#include "support/context.h"
#include "support/settings.h"

namespace {

using namespace model::literals;

using devices::TFPTremol;
using fakes::Bytes;
using fakes::Reply;
using fakes::ReplyChunk;
using model::TFpResult;

// The frame bytes as the tests use them: a reply made only of WAIT bytes ends as fprWait, a lone
// NAK as fprCommandError, ACK starts an acknowledgement, STX a data frame, and END closes every
// frame after its two checksum characters.
constexpr std::uint8_t WAIT = 0x0E, ACK = 0x06, STX = 0x02, NAK = 0x15, END = 0x0A;

// Checksum written independently of the driver: xor of the body as two 0x30 + nibble characters.
void AppendChecksum(Bytes& frame, std::size_t from) {
  // The xor runs from index from to the current end, so the start byte before it and the END
  // pushed below are left out. For the body 23h 22h 60h it is 61h, written as '6' and '1'.
  std::uint8_t x = 0;
  for (std::size_t i = from; i < frame.size(); ++i) x ^= frame[i];
  // High nibble first. 30h plus a nibble of 10 to 15 gives ':' to '?', not a hex letter: A7h
  // becomes ":7".
  frame.push_back(static_cast<std::uint8_t>(0x30 + (x >> 4)));
  frame.push_back(static_cast<std::uint8_t>(0x30 + (x & 0x0F)));
  frame.push_back(END);
}

// An acknowledgement is 7 bytes: ACK, the echoed sequence byte, two status characters, two
// checksum characters and END. The checksum starts at index 1, so ACK itself is not in it.
Bytes Ack(std::uint8_t seqByte, char a, char b) {
  Bytes f{ACK, seqByte, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
  AppendChecksum(f, 1);
  return f;
}

// utf8Data is sent in the ANSI code page, as the device does.
Bytes DataFrame(std::uint8_t seqByte, std::uint8_t cmd, const std::string& utf8Data) {
  // Converting first makes data.size() count device bytes, so the length byte below matches what
  // goes on the wire.
  const std::string data = platform::Utf8ToAnsi(utf8Data);
  Bytes f;
  f.reserve(data.size() + 7);
  // The length is 20h + 3 + data bytes; the 3 counts the length, sequence and command bytes. With
  // no data it is 23h, as in the first status frame. The reserve of 7 covers STX, length,
  // sequence, command, two checksum characters and END.
  for (std::uint8_t b : {STX, static_cast<std::uint8_t>(0x20 + 3 + data.size()), seqByte, cmd}) f.push_back(b);
  f.insert(f.end(), data.begin(), data.end());
  AppendChecksum(f, 1);
  return f;
}

// a is taken by value, so the caller's frame stays as it was and the joined copy is returned.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Command byte and data (back in UTF-8) of a request frame.
struct Request {
  std::uint8_t Command;
  std::string Data;
};
// Byte 3 is the command. The data runs from byte 4, after STX, length, sequence and command, up to
// the last three bytes, which are the checksum characters and END.
Request Decode(const Bytes& frame) {
  return {frame.at(3), platform::AnsiToUtf8(std::string(frame.begin() + 4, frame.end() - 3))};
}

// Members are built in the order they are declared. The clock comes first because the context and
// the port take it, and the driver comes last because it is built from the context.
class TremolTest : public ::testing::Test {
protected:
  // Every test starts with an open port already given to a fresh driver, so its first request
  // carries sequence byte 22h.
  void SetUp() override {
    port.Open();
    fp.Init(&port);
  }
  // Every request answered at once by an acknowledgement "0","0" echoing its sequence byte.
  void AnswerOk() {
    // The reply echoes req[2]. An acknowledgement with any other sequence byte counts as a bad
    // reply and is sent for again, as in the WrongSequenceByte case.
    port.Responder = [](const Bytes& req) { return Reply{ReplyChunk{0, Ack(req[2], '0', '0')}}; };
  }
  // The fake clock records every pause, so counting one length apart from the rest tells the 100
  // ms resend pauses from the 200 ms pauses between passes.
  int SleepsOf(int ms) const { return static_cast<int>(std::count(clock.Sleeps.begin(), clock.Sleeps.end(), ms)); }
  // The driver reads these settings from now on.
  void UseSettings(const support::TPrgSettings& settings) {
    // The context keeps only the address of settings. Each caller therefore keeps its TPrgSettings
    // alive as a local for the rest of the test.
    context = support::TContext(&settings, nullptr, &clock, &clock);
  }

  fakes::FakeClock clock;
  support::TContext context{nullptr, nullptr, &clock, &clock};
  fakes::FakeSerialPort port{clock};
  TFPTremol fp{context};
};

// ---- framing ----

TEST_F(TremolTest, FirstStatusRequestIsTheDocumentedFrame) {
  // No answer comes back; only the frame the driver writes is checked.
  port.QueueSilence();
  fp.GetStatus(true);
  const Bytes expected{
      0x02,        // frame start
      0x23,        // length: 0x20 + 3, no data
      0x22,        // sequence 2: the first request of a fresh driver
      0x60,        // number request
      0x36, 0x31,  // checksum 0x23 ^ 0x22 ^ 0x60 = 0x61, as "61"
      0x0A,        // frame end
  };
  ASSERT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(port.Writes[0], expected);
}

TEST(TremolFrame, ChecksumUsesDigitsUpToQuestionMark) {
  struct Case {
    Bytes Body;
    std::string Expected;
  } cases[] = {
      {{0xA7}, ":7"},              // high nibble 10 is ':'
      {{0xF0, 0x0F}, "?\?"},       // 0xFF
      {{0x23, 0x22, 0x60}, "61"},  // plain digits
      {{}, "00"},                  // empty body
  };
  for (const auto& c : cases) {
    const auto cs = TFPTremol::CalcChecksum(c.Body.data(), c.Body.size());
    EXPECT_EQ(std::string(cs.begin(), cs.end()), c.Expected);
  }
}

TEST(TremolFrame, BuildFrameCarriesDataAndRefusesWhatDoesNotFit) {
  std::uint8_t buffer[TFPTremol::kFrameBufferSize];
  // The sequence number 3 goes out as byte 23h, 20h plus the number. The return value is the count
  // of bytes written into buffer.
  const std::size_t n = TFPTremol::BuildFrame(buffer, 3, 0x7F, "X");
  const Bytes expected{0x02, 0x24, 0x23, 0x7F, 'X', 0x32, 0x30,  // 0x24 ^ 0x23 ^ 0x7F ^ 0x58 = 0x20
                       0x0A};
  EXPECT_EQ(Bytes(buffer, buffer + n), expected);

  // 220 bytes make the length byte 0xFF; one more would overflow it.
  EXPECT_EQ(TFPTremol::BuildFrame(buffer, 1, 0x37, std::string(220, 'a')), 227u);
  EXPECT_EQ(buffer[1], 0xFF);
  // With 221 bytes the length would be 100h, which does not fit in one byte, so the frame is
  // refused with an exception rather than sent with a wrapped length.
  EXPECT_THROW(TFPTremol::BuildFrame(buffer, 1, 0x37, std::string(221, 'a')), model::ERuvexError);
}

TEST_F(TremolTest, SequenceByteWrapsAfter9FAndResendsKeepIt) {
  AnswerOk();
  // A fresh driver sends 22h first, so request k carries 21h + k. The 126th request therefore
  // carries 9Fh.
  for (int i = 0; i < 126; ++i) fp.XReport();
  EXPECT_EQ(port.Writes.back()[2], 0x9F);  // the highest the device documents
  fp.XReport();
  EXPECT_EQ(port.Writes.back()[2], 0x21);  // back to 1

  // Without a responder every transmission goes unanswered.
  port.Responder = nullptr;  // silence: the same frame goes out five times
  const std::size_t before = port.Writes.size();
  fp.XReport();
  // In normal mode silence gives five transmissions. All of them carry the same sequence byte,
  // unlike the renumbered resend after a reply to another command. After the wrap this request is
  // 22h.
  ASSERT_EQ(port.Writes.size(), before + 5);
  for (std::size_t i = before; i < port.Writes.size(); ++i) EXPECT_EQ(port.Writes[i], port.Writes[before]);
  EXPECT_EQ(port.Writes[before][2], 0x22);
}

// ---- the exchange and reply parsing ----

struct ExchangeCase {
  // Name is the suffix of the generated test name.
  const char* Name;
  // What the device answers to every transmission of the first request (sequence byte 0x22).
  Reply Answer;
  bool Fast;
  model::TFpResultType Type;
  const char* Text;
  // Transmissions is the number of frames the driver writes for the one request.
  std::size_t Transmissions;
};

std::vector<ExchangeCase> ExchangeCases() {
  // This is a valid acknowledgement of the first request, which carries 22h. The damaged variants
  // below are copies of it.
  const Bytes ok = Ack(0x22, '0', '0');
  Bytes badChecksum = ok;
  // Index 4 is the first checksum character, after ACK, the sequence byte and the two status
  // characters. Flipping its low bit spoils only the checksum.
  badChecksum[4] ^= 0x01;
  Bytes badEnd = ok;
  // The last byte, END, is replaced, so the frame ends without its end marker.
  badEnd.back() = 0x03;
  // clang-format off
  return {
      {"WaitBytesThenFrame", {{0, Concat({WAIT, WAIT, WAIT}, ok)}}, false, model::fprOk, "", 1},
      {"WaitBytesThenFrameLater", {{0, {WAIT}}, {300, ok}}, false, model::fprOk, "", 1},
      {"Refusal", {{0, {NAK}}}, false, model::fprCommandError, "Грешка в командата!", 1},
      {"Silence", {}, false, model::fprNoResponse, "Няма отговор!", 5},
      {"SilenceFast", {}, true, model::fprNoResponse, "Няма отговор!", 1},
      {"WrongSequenceByte", {{0, Ack(0x23, '0', '0')}}, false, model::fprErrorInResponse, "", 5},
      {"WrongSequenceByteFast", {{0, Ack(0x23, '0', '0')}}, true, model::fprErrorInResponse, "", 1},
      {"BadChecksumFast", {{0, badChecksum}}, true, model::fprErrorInResponse, "", 1},
      {"BadEndByteFast", {{0, badEnd}}, true, model::fprErrorInResponse, "", 1},
      {"TrailingByteFast", {{0, Concat(ok, {0x00})}}, true, model::fprErrorInResponse, "", 1},
      {"GarbageFast", {{0, {0x41, 0x42}}}, true, model::fprErrorInResponse, "", 1},
      // At 9600 baud a reply arrives in pieces over several reads.
      {"SplitOverReads", {{0, {ACK, 0x22, '0'}}, {60, {'0'}}, {60, Bytes(ok.begin() + 4, ok.end())}}, false,
       model::fprOk, "", 1},
  };
  // clang-format on
}

class TremolExchange : public TremolTest, public ::testing::WithParamInterface<ExchangeCase> {};

TEST_P(TremolExchange, Outcome) {
  const auto& c = GetParam();
  // Every transmission gets the same answer. That is why the Silence and WrongSequenceByte cases
  // are sent five times in normal mode and once in fast mode.
  port.Responder = [&c](const Bytes&) { return c.Answer; };
  TFpResult result;
  fp.SendCommand(std::uint8_t{0x60}, "", result, c.Fast);
  EXPECT_EQ(result.ResultType, c.Type);
  EXPECT_EQ(result.ResultText, c.Text);
  EXPECT_EQ(port.Writes.size(), c.Transmissions);
  // Each resend is preceded by one 100 ms pause. Silence, with 5 transmissions, gives 4 such
  // pauses; a case answered the first time gives none.
  EXPECT_EQ(SleepsOf(100), static_cast<int>(c.Transmissions) - 1);  // a pause before every resend
}

INSTANTIATE_TEST_SUITE_P(Replies, TremolExchange, ::testing::ValuesIn(ExchangeCases()),
                         [](const auto& c) { return std::string(c.param.Name); });

TEST_F(TremolTest, OnlyWaitBytesGiveFivePassesWithoutResend) {
  support::TPrgSettings settings("/nonexistent/ruvex-test.ini", "PC1");
  // With fixed pauses each of the five passes waits its full time. That makes the 200 ms pauses
  // countable below.
  settings.LoadFromText("ExchangeTiming=Fixed\r\n");  // the fixed pauses between the passes
  UseSettings(settings);
  port.Responder = [](const Bytes&) {
    Reply r;
    // 40 WAIT bytes, the first at once and the rest 100 ms apart, keep the device busy for about
    // 3.9 s of virtual time. No frame ever follows them.
    for (int t = 0; t < 40; ++t) r.push_back({t == 0 ? 0 : 100, {WAIT}});
    return r;
  };
  TFpResult result;
  fp.SendCommand(std::uint8_t{0x60}, "", result, false);
  EXPECT_EQ(result.ResultType, model::fprWait);
  EXPECT_EQ(result.ResultText, "Изчакайте за отговор!");
  // WAIT bytes count as an answer, so the request is not sent again even though it ends as
  // fprWait.
  EXPECT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(SleepsOf(200), 4);  // between the five passes
}

TEST_F(TremolTest, BadFrameIsResentAndTheGoodAnswerWins) {
  // The first reply carries 23h, the sequence byte of another request, so the driver sends again.
  // The resend is byte for byte the first frame, still under 22h.
  port.QueueReply(Ack(0x23, '0', '0'));  // sequence byte of another request
  port.QueueReply(Ack(0x22, '0', '0'));
  TFpResult result;
  fp.SendCommand(std::uint8_t{0x60}, "", result, false);
  EXPECT_EQ(result.ResultType, model::fprOk);
  ASSERT_EQ(port.Writes.size(), 2u);
  EXPECT_EQ(port.Writes[0], port.Writes[1]);
}

TEST_F(TremolTest, AcknowledgementStatusIsDecoded) {
  struct Case {
    char A, B;
    model::TFpResultType Type;
    const char* StatusText;
    bool BonOpen;
  } cases[] = {
      {'0', '0', model::fprOk, "(OK, OK)", false},
      {'4', '0', model::fprStatusError, "(Opened fiscal receipt, OK)", true},
      {';', '8', model::fprStatusError, "(24 hours block – missing Z report, Insufficient amount on hand)", false},
      {'?', '4', model::fprStatusError, "(Insufficient conditions, Syntax error)", false},
      {'@', '9', model::fprStatusError, "(?\?\?, ?\?\?)", false},
  };
  for (const auto& c : cases) {
    // The extra parentheses keep the comma in the braces from splitting the macro's argument.
    SCOPED_TRACE((std::string{c.A, c.B}));
    port.Responder = [&c](const Bytes& req) { return Reply{ReplyChunk{0, Ack(req[2], c.A, c.B)}}; };
    TFpResult result;
    // ResultText is seeded to show that an ok acknowledgement clears it, while a status error
    // leaves it as it was.
    result.ResultText = "earlier";
    fp.SendCommand(std::uint8_t{0x30}, "", result, false);
    EXPECT_EQ(result.ResultType, c.Type);
    EXPECT_EQ(result.StatusText, c.StatusText);
    EXPECT_EQ(result.FpIsBonOpen, c.BonOpen);
    if (c.Type == model::fprOk) {
      EXPECT_EQ(result.ResultText, "");
      EXPECT_EQ(result.StatusErrors, "");
    } else {
      EXPECT_EQ(result.ResultText, "earlier");
      EXPECT_EQ(result.StatusErrors, c.StatusText);
    }
  }
}

TEST_F(TremolTest, StatusCodeShowsBothCharactersInDecimalAndBits) {
  port.Responder = [](const Bytes& req) { return Reply{ReplyChunk{0, Ack(req[2], '4', '0')}}; };
  TFpResult result;
  fp.SendCommand(std::uint8_t{0x30}, "", result, false);
  // '4' is 52, 00110100 in binary, and '0' is 48, 00110000. Both characters appear first in
  // decimal and then as bits.
  EXPECT_EQ(result.StatusCode, "(52, 48) 00110100 00110000");
}

TEST_F(TremolTest, DataFrameGivesTextInUtf8) {
  // DataFrame converts the text into the ANSI code page. Getting the same UTF-8 string back in
  // ResponseRaw and ResultText shows that the driver converts it back.
  port.Responder = [](const Bytes& req) { return Reply{ReplyChunk{0, DataFrame(req[2], req[3], "Дата;12")}}; };
  TFpResult result;
  fp.SendCommand(std::uint8_t{0x60}, "", result, false);
  EXPECT_EQ(result.ResultType, model::fprOk);
  EXPECT_EQ(result.ResponseRaw, "Дата;12");
  EXPECT_EQ(result.ResultText, "Дата;12");
}

TEST_F(TremolTest, ReplyToAnotherCommandIsAnEarlierMessage) {
  // The first answer carries the number request's command: the request goes out once more under
  // the next sequence byte; a second such answer is an error in the response.
  for (const bool twice : {false, true}) {
    SCOPED_TRACE(twice ? "twice" : "once");
    port.Writes.clear();
    int stale = twice ? 2 : 1;
    port.Responder = [&](const Bytes& req) {
      // The first one or two transmissions are answered with a data frame of command 60h while the
      // request is 7Fh, that is, the device's earlier message. After the counter runs out the
      // answer is an acknowledgement.
      return Reply{ReplyChunk{0, stale-- > 0 ? DataFrame(req[2], 0x60, "ZK123456;50123456") : Ack(req[2], '0', '0')}};
    };
    TFpResult result;
    fp.SendCommand(std::uint8_t{0x7F}, "X", result, false);
    // There are two writes in both runs, so a second reply to another command is not followed by a
    // third transmission.
    ASSERT_EQ(port.Writes.size(), 2u);
    // The resend goes out under the next sequence byte with the same command. A lost reply, by
    // contrast, keeps its byte.
    EXPECT_EQ(port.Writes[1][2], port.Writes[0][2] + 1);
    EXPECT_EQ(port.Writes[1][3], 0x7F);
    EXPECT_EQ(result.ResultType, twice ? model::fprErrorInResponse : model::fprOk);
  }
}

TEST_F(TremolTest, StornoNumberThatDoesNotFitSixDigitsIsRefusedBeforeSending) {
  AnswerOk();
  // "1234567" has seven digits, one more than the six the request takes, so nothing is written.
  const auto result = fp.FiscalBonStorno("1", "1", "", "1", "1234567", {}, "50123456");
  EXPECT_EQ(result->ResultType, model::fprError);
  EXPECT_EQ(result->ResultText, "Номерът на сторнирания бон \"1234567\" е по-дълъг от 6 цифри!");
  EXPECT_TRUE(port.Writes.empty());
}

TEST_F(TremolTest, LineEchoIsDroppedBeforeTheAnswer) {
  // A request echoed by the line looks like a data frame of its own sequence byte and command.
  struct Case {
    const char* Name;
    bool ThenAck;
    model::TFpResultType Type;
    std::size_t Transmissions;
  };
  for (const Case& c :
       {Case{"echo then acknowledgement", true, model::fprOk, 1}, Case{"echo alone", false, model::fprNoResponse, 5}}) {
    SCOPED_TRACE(c.Name);
    port.Writes.clear();
    port.Responder = [&](const Bytes& req) {
      // The echo is the request itself, in two pieces 20 ms apart. Its sequence byte and command
      // match the request, so it has to be told apart from a real answer.
      Reply reply{{0, Bytes(req.begin(), req.begin() + 3)}, {20, Bytes(req.begin() + 3, req.end())}};
      // In the first case an acknowledgement follows 10 ms after the echo. Alone, the echo must
      // not count as an answer, which is why that case ends in silence and five transmissions.
      if (c.ThenAck) reply.push_back({10, Ack(req[2], '0', '0')});
      return reply;
    };
    TFpResult result;
    fp.SendCommand(std::uint8_t{0x31}, "Bread;A;1.20*2,0:0", result, false);
    EXPECT_EQ(result.ResultType, c.Type);
    EXPECT_EQ(port.Writes.size(), c.Transmissions);
  }
}

TEST_F(TremolTest, DataFrameWithoutACommandByteIsSpoiled) {
  // The length byte 22h means 20h + 2: only the length and sequence bytes are counted, so the
  // frame holds no command byte.
  Bytes frame{STX, 0x22, 0x22};  // body count 2: length and sequence byte only
  AppendChecksum(frame, 1);
  port.QueueReply(frame);
  TFpResult result;
  fp.SendCommand(std::uint8_t{0x60}, "", result, true);
  EXPECT_EQ(result.ResultType, model::fprErrorInResponse);
  // A spoiled frame leaves ResponseRaw empty.
  EXPECT_EQ(result.ResponseRaw, "");
}

// Cut or damaged frames from a device must be rejected without reading past what arrived.
TEST_F(TremolTest, TruncatedAndCorruptedFramesAreRejected) {
  const Bytes frames[] = {Ack(0x22, '0', '0'), DataFrame(0x22, 0x60, "ZK123456;50123456")};
  for (const Bytes& frame : frames) {
    // Each proper prefix, from 1 byte up to one short of the whole frame, is handed over with its
    // own count, so no cut point may read as a complete frame.
    for (std::size_t n = 1; n < frame.size(); ++n) {
      TFpResult result;
      fp.ParseAnswer(frame.data(), n, 2, result);
      EXPECT_EQ(result.ResultType, model::fprErrorInResponse) << "first " << n << " bytes";
    }
    for (std::size_t i = 0; i < frame.size(); ++i) {
      Bytes damaged = frame;
      // Flipping bit 40h in any single position, whether start byte, sequence, data, checksum or
      // END, must never yield fprOk.
      damaged[i] ^= 0x40;
      TFpResult result;
      fp.ParseAnswer(damaged.data(), damaged.size(), 2, result);
      EXPECT_NE(result.ResultType, model::fprOk) << "byte " << i;
    }
  }
}

TEST_F(TremolTest, SleepBeforeCommandComesFromTheSettings) {
  support::TPrgSettings settings("/nonexistent/ruvex-test.ini", "PC1");
  settings.LoadFromText("SleepBeforeCommand=35\r\n");
  UseSettings(settings);
  AnswerOk();
  fp.FiscalBonCancel();
  ASSERT_FALSE(clock.Sleeps.empty());
  // The first pause comes before the command goes out, so it is the configured 35 ms.
  EXPECT_EQ(clock.Sleeps.front(), 35);
}

// ---- oversized requests ----

TEST_F(TremolTest, DataThatDoesNotFitOneFrameIsRefusedBeforeSending) {
  AnswerOk();
  // 221 bytes is one more than the 220 the length byte allows. The request is refused before
  // anything is written.
  const auto refused = fp.FiscalBonTextLine(std::string(221, 'a'));
  EXPECT_EQ(refused->ResultType, model::fprError);
  EXPECT_EQ(refused->ResultText, "Данните на заявката са твърде дълги: 221 байта при най-много 220 в един кадър!");
  EXPECT_TRUE(port.Writes.empty());
  // The refused request used no sequence number, so the next one still goes out as 22h.
  EXPECT_EQ(fp.SequenceNo(), 1);

  // Counted in device bytes: 200 Cyrillic letters are 400 bytes in memory but 200 on the wire.
  std::string cyrillic;
  // "Ж" is two bytes in UTF-8 and one in the ANSI code page. The 200 letters become 200 data
  // bytes, and 200 + 7 = 207 frame bytes.
  for (int i = 0; i < 200; ++i) cyrillic += "Ж";
  const auto sent = fp.FiscalBonTextLine(cyrillic);
  EXPECT_EQ(sent->ResultType, model::fprOk);
  ASSERT_EQ(port.Writes.size(), 1u);
  EXPECT_EQ(port.Writes[0].size(), 207u);
}

// ---- receipt operations ----

struct LayoutCase {
  const char* Name;
  std::function<void(TFPTremol&)> Run;
  std::uint8_t Command;
  std::string Data;
};

std::vector<LayoutCase> LayoutCases() {
  // The date is 5 March 2024, 14:07:09. The storno layouts write it as "05-03-24 14:07", without
  // seconds.
  const model::TDateTimeParts docTime{2024, 3, 5, 14, 7, 9, 0};
  // The cases trace the padding rules. Password "1" is padded to six characters and "12345678" is
  // cut to "123456". The UNP follows '$'. Storno numbers are padded to six and the fiscal memory
  // "5" to eight. The item name is trimmed, joined with a blank and padded or cut to 36
  // characters. A zero total sends an empty amount. Cash amounts carry two decimals.
  return {
      {"StartWithoutUnp", [](TFPTremol& fp) { fp.FiscalBonStart("01", "1", ""); }, 0x30, "01;1     ;1;1;0"},
      {"StartWithUnp", [](TFPTremol& fp) { fp.FiscalBonStart("02", "12345678", "DT000001-0001-0000001"); }, 0x30,
       "02;123456;1;1;0$DT000001-0001-0000001"},
      {"Storno",
       [docTime](TFPTremol& fp) {
         // The storno opening ends with the UNP after the fiscal memory number, or with an empty
         // field when there is none, as the next case shows.
         fp.FiscalBonStorno("01", "0", "DT000001-0001-0000002", "1", "123", docTime, "50163145");
       },
       0x30, "01;0     ;0;1;@;1;123   ;05-03-24 14:07;50163145;DT000001-0001-0000002"},
      {"StornoWithoutUnpShortFpMem",
       [docTime](TFPTremol& fp) { fp.FiscalBonStorno("01", "0", "", "0", "123456", docTime, "5"); }, 0x30,
       "01;0     ;0;1;@;0;123456;05-03-24 14:07;5       ;"},
      {"StornoNumberLosesLeadingZerosNotDigits",
       [docTime](TFPTremol& fp) { fp.FiscalBonStorno("1", "1", "", "1", "0000123", docTime, "50123456"); }, 0x30,
       "1;1     ;0;1;@;1;000123;05-03-24 14:07;50123456;"},
      {"ItemCyrillicNamePaddedInCharacters", [](TFPTremol& fp) { fp.FiscalBonItem("  Хляб", "бял ", "Б", 1.5_dec, 2); },
       0x31, "Хляб бял                            ;Б;1.5*2,0:0"},
      {"ItemLongNameCut",
       [](TFPTremol& fp) { fp.FiscalBonItem("0123456789012345678901234567890123456789", "", "А", 0.1_dec, 1.25_dec); },
       0x31, "012345678901234567890123456789012345;А;0.1*1.25,0:0"},
      {"TotalWithoutAmount", [](TFPTremol& fp) { fp.FiscalBonTotal("a", "b", "0", 0); }, 0x35, "0;0;"},
      {"TotalWithAmount", [](TFPTremol& fp) { fp.FiscalBonTotal("", "", "1", 12.5_dec); }, 0x35, "1;0;12.5"},
      {"TextLine", [](TFPTremol& fp) { fp.FiscalBonTextLine("Благодарим!"); }, 0x37, "Благодарим!"},
      {"Cancel", [](TFPTremol& fp) { fp.FiscalBonCancel(); }, 0x39, ""},
      {"XReport", [](TFPTremol& fp) { fp.XReport(); }, 0x7F, "X"},
      {"ClockWithSeconds",
       [](TFPTremol& fp) {
         TFpResult result;
         // The clock request keeps the seconds, unlike the storno date.
         fp.SetDateTime(model::EncodeDateTime({2024, 3, 5, 14, 7, 9, 0}), result);
       },
       0x48, "05-03-24 14:07:09"},
      {"CashIn", [](TFPTremol& fp) { fp.CashInOut(100); }, 0x3B, "01;0     ;0;100.00"},
      {"CashOut", [](TFPTremol& fp) { fp.CashInOut(-50.5_dec); }, 0x3B, "01;0     ;0;-50.50"},
      {"CashRead", [](TFPTremol& fp) { fp.CashRead(); }, 0x6E, "0"},
      {"Duplicate", [](TFPTremol& fp) { fp.PrintDuplicate(); }, 0x3A, ""},
      {"ZReport", [](TFPTremol& fp) { fp.ZReport(); }, 0x7F, "Z"},
  };
}

class TremolLayout : public TremolTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TremolLayout, RequestData) {
  AnswerOk();
  GetParam().Run(fp);
  ASSERT_EQ(port.Writes.size(), 1u);
  // Decode converts the data back to UTF-8, so the expected strings can be written in plain text.
  const Request req = Decode(port.Writes[0]);
  EXPECT_EQ(req.Command, GetParam().Command);
  EXPECT_EQ(req.Data, GetParam().Data);
}

INSTANTIATE_TEST_SUITE_P(Operations, TremolLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& c) { return std::string(c.param.Name); });

TEST_F(TremolTest, ItemNameIs36CharactersNot36Bytes) {
  AnswerOk();
  // "Хляб" is 4 characters, padded to 36. Counted in ANSI bytes, the separator sits at offset 4 +
  // 36 = 40. If the padding were counted in UTF-8 bytes it would fall earlier.
  fp.FiscalBonItem("Хляб", "", "Б", 1, 1);
  const Bytes& frame = port.Writes.at(0);
  // In the ANSI code page one byte per character: 36 name bytes, then the separator.
  EXPECT_EQ(frame.at(4 + 36), ';');
  EXPECT_EQ(frame.at(4 + 35), ' ');
}

TEST_F(TremolTest, OpeningAReceiptPausesAfterwardsEvenWhenRefused) {
  support::TPrgSettings settings("/nonexistent/ruvex-test.ini", "PC1");
  settings.LoadFromText("SleepAfterBonStart=75\r\n");
  UseSettings(settings);
  // Every request is refused with NAK.
  port.Responder = [](const Bytes&) { return Reply{ReplyChunk{0, {NAK}}}; };
  const auto start = fp.FiscalBonStart("01", "0", "");
  EXPECT_EQ(start->ResultType, model::fprCommandError);
  // The pause after opening comes even though the device refused the opening.
  EXPECT_EQ(clock.Sleeps.back(), 75);
  clock.Sleeps.clear();
  // A storno opens a receipt too, so it is followed by the same 75 ms pause.
  fp.FiscalBonStorno("01", "0", "", "0", "1", {}, "1");
  EXPECT_EQ(clock.Sleeps.back(), 75);
}

// ---- closing a receipt ----

std::string NumberReply(int fields) {
  // The fields are "f1;f2;..." each ending in ';', except field 20, which is "0000123".
  // NumberReply(3) is "f1;f2;f3;".
  std::string s;
  for (int i = 1; i <= fields; ++i) s += (i == 20 ? std::string("0000123") : "f" + std::to_string(i)) + ";";
  return s;
}

TEST_F(TremolTest, FiscalBonEndTakesTheReceiptNumberFromField20) {
  struct Case {
    std::string Reply;
    std::string BonNo;
  } cases[] = {
      {NumberReply(22), "0000123"},
      // Empty fields and leading blanks do not count; a quoted stretch is one field.
      {"a;;b;\"c;d\";  e\r\nf;g;h;i;j;k;l;m;n;o;p;q;r;s;t; 77;u", "77"},
      {NumberReply(19), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reply);
    port.Writes.clear();
    port.Responder = [&c](const Bytes& req) {
      if (req[3] == 0x72) return Reply{ReplyChunk{0, DataFrame(req[2], req[3], c.Reply)}};
      return Reply{ReplyChunk{0, Ack(req[2], '0', '0')}};
    };
    const auto result = fp.FiscalBonEnd();
    ASSERT_EQ(port.Writes.size(), 2u);
    // The receipt information (72h) is read before the close (38h). Only the close's own result is
    // returned.
    EXPECT_EQ(port.Writes[0][3], 0x72);  // number first, while the receipt is open
    EXPECT_EQ(port.Writes[1][3], 0x38);
    EXPECT_EQ(result->ResultType, model::fprOk);
    EXPECT_EQ(result->FpBonNo, c.BonNo);
    EXPECT_EQ(result->ResponseRaw, "");  // the close command's result, not the number reply
  }
}

TEST_F(TremolTest, FiscalBonEndReturnsTheCloseResultWhenTheNumberFails) {
  port.Responder = [](const Bytes& req) {
    // The number request is refused, but the close still goes out and its ok result is returned,
    // with FpBonNo left empty.
    return Reply{ReplyChunk{0, req[3] == 0x72 ? Bytes{NAK} : Ack(req[2], '0', '0')}};
  };
  const auto result = fp.FiscalBonEnd();
  EXPECT_EQ(result->ResultType, model::fprOk);
  EXPECT_EQ(result->FpBonNo, "");
}

// ---- invoices and credit notes ----

// The range read (70h) before the opening, the recipient inline in it with every field padded with
// blanks to its size (cut first where longer), and the range read again for the number.
TEST_F(TremolTest, InvoiceAndCreditNoteLayouts) {
  const model::TRecipient recipient = devtest::InvoiceRecipient();
  // The sizes traced from the strings are name 26, contact 16, VAT number 13, identifier 13 and
  // address 30.
  const std::string fields = "Търговска компания Витоша" + std::string(1, ' ') + ";Иван Петров" + std::string(5, ' ') +
                             ";BG123456789  ;8501011234   ;ул. Витоша 1, София" + std::string(11, ' ') + ";1";
  // The reason as the credit note takes it (2: tax relief), the invoice in ten digits.
  model::TStornoOpening creditNote = devtest::CreditNoteOpening();
  creditNote.Reason = model::TStornoReason::Decrease;
  // "7" appears in the opening padded to ten digits, as 0000000007.
  creditNote.InvoiceNo = "7";
  // Short texts are padded too; an empty VAT number is a field of blanks.
  model::TRecipient brief;
  brief.Name = "Аз";
  brief.Identifier = "123456789";
  brief.Address = "Пловдив";
  const struct {
    const char* Name;
    std::function<driver::TFpResultPtr()> Run;
    std::string Opening;
  } cases[] = {
      {"invoice", [&] { return fp.FiscalBonInvoice("1", "000000", "ZK133759-0001-0000011", recipient); },
       "1;000000;0;0;1;" + fields + "$ZK133759-0001-0000011"},
      {"credit note", [&] { return fp.FiscalBonCreditNote("1", "000000", "1", creditNote); },
       "1;000000;0;0;A;" + fields + ";2;0000000007;08-03-24 14:06:30;0000012;02654321;DT000600-OP01-0001000"},
      {"short texts", [&] { return fp.FiscalBonInvoice("1", "000000", "", brief); },
       "1;000000;0;0;1;Аз" + std::string(24, ' ') + ";" + std::string(16, ' ') + ";" + std::string(13, ' ') +
           ";123456789    ;Пловдив" + std::string(23, ' ') + ";0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    port.Writes.clear();
    int reads = 0;
    // The first 70h read gives range start 5 and the second gives 6. Any other request is
    // acknowledged.
    port.Responder = [&reads](const Bytes& req) {
      if (req[3] == 0x70)
        return Reply{
            ReplyChunk{0, DataFrame(req[2], req[3], ++reads == 1 ? "0000000005;9999999999" : "0000000006;9999999999")}};
      return Reply{ReplyChunk{0, Ack(req[2], '0', '0')}};
    };
    const driver::TFpResultPtr opened = c.Run();
    EXPECT_EQ(opened->ResultType, model::fprOk);
    // The invoice number is the start read before the opening, not the one after it.
    EXPECT_EQ(opened->InvoiceNo, "0000000005");
    // Three writes go out: the range read, the opening and the second read.
    ASSERT_EQ(port.Writes.size(), 3u);
    EXPECT_EQ(Decode(port.Writes[0]).Command, 0x70);
    EXPECT_EQ(Decode(port.Writes[1]).Command, 0x30);
    EXPECT_EQ(Decode(port.Writes[1]).Data, c.Opening);
    EXPECT_EQ(Decode(port.Writes[2]).Command, 0x70);
  }

  // Without a range only the read goes out.
  port.Writes.clear();
  // A range of zeros makes the driver refuse after the first read, so no opening is sent.
  port.Responder = [](const Bytes& req) {
    return Reply{ReplyChunk{0, DataFrame(req[2], req[3], "0000000000;0000000000")}};
  };
  const auto refused = fp.FiscalBonInvoice("1", "000000", "", recipient);
  EXPECT_EQ(refused->ResultType, model::fprError);
  EXPECT_NE(refused->ResultText.find("no invoice number range; set it with command 50h"), std::string::npos);
  EXPECT_EQ(port.Writes.size(), 1u);
}

// The start of the range is the next number: it moves on as an invoice opens, except on the range's
// last number, where it stays. Field 20 of the receipt information is the fiscal receipt's number,
// never the invoice's.
TEST_F(TremolTest, TheInvoiceNumberIsTheStartBeforeItMovedOn) {
  const struct {
    const char* Name;
    std::string Before, After;  // the 70h replies; empty: refused
    std::string Number;
  } cases[] = {
      {"moved on", "0000000041;0000000100", "0000000042;0000000100", "0000000041"},
      {"the range's last number", "0000000100;0000000100", "0000000100;0000000100", "0000000100"},
      {"the one before the last", "0000000099;0000000100", "0000000100;0000000100", "0000000099"},
      {"the second read refused", "0000000041;0000000100", "", "0000000041"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int reads = 0;
    port.Responder = [&](const Bytes& req) {
      if (req[3] == 0x72) return Reply{ReplyChunk{0, DataFrame(req[2], req[3], NumberReply(20))}};
      if (req[3] != 0x70) return Reply{ReplyChunk{0, Ack(req[2], '0', '0')}};
      // The first 70h read answers with Before and every later one with After. An empty reply
      // becomes a NAK refusal.
      const std::string& reply = ++reads == 1 ? c.Before : c.After;
      return Reply{ReplyChunk{0, reply.empty() ? Bytes{NAK} : DataFrame(req[2], req[3], reply)}};
    };
    // When the second read is refused, the number still comes from the first read.
    EXPECT_EQ(fp.FiscalBonInvoice("1", "000000", "", devtest::InvoiceRecipient())->InvoiceNo, c.Number);
    const auto closed = fp.FiscalBonEnd();
    // The 72h reply has field 20 "0000123". That is the receipt's number, and the closed result
    // carries no invoice number.
    EXPECT_EQ(closed->FpBonNo, "0000123");
    EXPECT_EQ(closed->InvoiceNo, "");
  }
}

// One byte 80h + the department after "!", sent as it is: 98h (department 24) has no character in
// the code page, and FFh is department 127.
TEST_F(TremolTest, DepartmentsUpTo127GoAsOneByte) {
  port.Responder = [](const Bytes& req) { return Reply{ReplyChunk{0, Ack(req[2], '0', '0')}}; };
  for (const int department : {1, 19, 24, 100, 127}) {
    SCOPED_TRACE(department);
    port.Writes.clear();
    model::TSale sale;
    sale.Text1 = "Кафе";
    sale.TaxGroup = "Б";
    sale.Price = model::TDecimal(2);
    sale.Quantity = model::TDecimal(1);
    sale.Department = department;
    EXPECT_EQ(fp.FiscalBonSale(sale)->ResultType, model::fprOk);
    ASSERT_EQ(port.Writes.size(), 1u);
    const Bytes& frame = port.Writes[0];
    // The data is compared in raw device bytes, without converting back from ANSI, since 98h has
    // no character there.
    const std::string data(frame.begin() + 4, frame.end() - 3);
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data.substr(data.size() - 2, 1), "!");
    // Department 24 gives 80h + 24 = 98h, and 127 gives FFh, the largest value that fits in one
    // byte.
    EXPECT_EQ(static_cast<unsigned char>(data.back()), 0x80 + department);
  }
}

// ---- status, clock and what the family does not provide ----

TEST_F(TremolTest, GetStatusReadsNumberAndMemoryFromTwoFields) {
  // Exactly two fields give the number and the fiscal memory, with blanks around them trimmed. One
  // field or three leave both empty, while the request itself stays fprOk.
  struct Case {
    std::string Reply;
    std::string FpNo, FpMem;
  } cases[] = {
      {" ZK123456 ; 50123456 ", "ZK123456", "50123456"},
      {"ZK123456;50123456;x", "", ""},
      {"ZK123456", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reply);
    port.Responder = [&c](const Bytes& req) { return Reply{ReplyChunk{0, DataFrame(req[2], req[3], c.Reply)}}; };
    const auto status = fp.GetStatus(false);
    EXPECT_EQ(status->ResultType, model::fprOk);
    EXPECT_EQ(status->FpNo, c.FpNo);
    EXPECT_EQ(status->FpMem, c.FpMem);
  }
}

TEST_F(TremolTest, GetStatusTurnsATransportFailureIntoAnErrorResult) {
  support::TPrgSettings settings("/nonexistent/ruvex-test.ini", "KASA1");
  UseSettings(settings);
  // The port is closed and set to fail opening, and Init runs again, so the next request has to
  // open it and fails.
  port.Close();
  port.FailOpen = true;
  fp.Init(&port);
  const auto status = fp.GetStatus(true);
  EXPECT_EQ(status->ResultType, model::fprError);
  EXPECT_FALSE(status->ResultText.empty());
  // With the transport failing, FpNo falls back to the computer name the settings were built with.
  EXPECT_EQ(status->FpNo, settings.GetComputerName());
}

TEST_F(TremolTest, OperationsTheFamilyLacksRaiseWithoutSending) {
  // The call raises before anything is written to the port.
  EXPECT_THROW(fp.ReportPeriodShort({}, {}), model::EAbstractError);
  EXPECT_TRUE(port.Writes.empty());
}

TEST(TremolVendorData, TablesAsTheDeviceDocumentsThem) {
  // Built without a context, because only the vendor tables are read and nothing is sent.
  TFPTremol fp;
  EXPECT_EQ(fp.FpType, model::TFpDeviceType::Tremol);
  EXPECT_EQ(fp.VendorLetters(), "ZK");
  EXPECT_EQ(fp.DefaultOperatorCode(), "01");
  EXPECT_EQ(fp.DefaultPassword().size(), 1u);
  EXPECT_TRUE(fp.DefaultOperatorStornoCode().empty());

  // An acknowledgement carries two status characters; no reply sets a status bit.
  EXPECT_EQ(fp.StatusList().Count(), 0u);
  EXPECT_EQ(fp.CommandTable().GetVendorCode(model::TFpCommand::StornoReasonDecrease).AsText(), "1");
  EXPECT_EQ(fp.CommandTable().GetVendorCode(model::TFpCommand::PaymentMethodDelayed).AsText(), "2");
  // The vendor code for fprWait is 0Eh, the same value as the WAIT byte.
  EXPECT_EQ(fp.ResultTable().GetVendorCode(model::fprWait).AsInteger(), 0x0E);
}

}  // namespace

// ---- early completion against the fixed pauses ----

namespace {

struct TremolTimingCase {
  const char* Name;
  // Replies are taken one per transmission, in order. Transmissions beyond the list get no answer.
  std::vector<Reply> Replies;  // one per transmission; then silence
  model::TFpResultType Type;
  std::size_t Transmissions;
  // When Failure is true, the run must end at the same moment in both timing modes.
  bool Failure;  // a failure ends at the moment the fixed timing ends
};

Reply TremolWaitBytes(int count, int gapMs) {
  Reply reply;
  // The first WAIT byte arrives at once and the rest gapMs apart. 40 bytes at 60 ms span 2340 ms.
  for (int i = 0; i < count; ++i) reply.push_back({i == 0 ? 0 : gapMs, {WAIT}});
  return reply;
}

// The frame in three pieces, gapMs apart.
Reply TremolPieces(const Bytes& frame, int gapMs) {
  // The first two pieces are size/3 bytes each and the last takes the remainder. A 7-byte
  // acknowledgement splits as 2, 2 and 3.
  const std::size_t third = frame.size() / 3;
  return Reply{{0, Bytes(frame.begin(), frame.begin() + third)},
               {gapMs, Bytes(frame.begin() + third, frame.begin() + 2 * third)},
               {gapMs, Bytes(frame.begin() + 2 * third, frame.end())}};
}

// clang-format off
const std::vector<TremolTimingCase> kTremolTimingCases = {
    {"AckAtOnce", {Reply{{0, Ack(0x22, '0', '0')}}}, model::fprOk, 1, false},
    {"DataInPieces", {TremolPieces(DataFrame(0x22, 0x7F, "ZK123456;50123456"), 30)}, model::fprOk, 1, false},
    {"Silence", {}, model::fprNoResponse, 5, true},
    {"OnlyWaitBytes", {TremolWaitBytes(40, 60)}, model::fprWait, 1, true},
    // The device prints for a while, then acknowledges: taken when it comes, not a pass later.
    {"WaitBytesThenAck", {Reply{{0, {WAIT}}, {60, {WAIT}}, {60, {WAIT}}, {40, Ack(0x22, '0', '0')}}}, model::fprOk, 1,
     false},
    {"SpoiledAck", std::vector<Reply>(5, Reply{{0, Bytes{ACK, 0x22, '0', '0', 0x30, 0x30, END}}}),
     model::fprErrorInResponse, 5, true},
    {"LostThenAck", {Reply{}, Reply{{10, Ack(0x22, '0', '0')}}}, model::fprOk, 2, false},
    {"Refusal", {Reply{{15, Bytes{NAK}}}}, model::fprCommandError, 1, false},
};
// clang-format on

class TremolTimingModes : public ::testing::TestWithParam<TremolTimingCase> {
protected:
  // Each call builds its own clock, settings, port and driver, so both runs start from zero
  // virtual time and a fresh sequence byte 22h. SleepBeforeCommand=0 in both leaves ExchangeTiming
  // as the only difference.
  static fakes::TTimedExchange Exchange(bool fixed) {
    fakes::FakeClock clock;
    support::TPrgSettings settings("/nonexistent/ruvex-test.ini", "PC1");
    settings.LoadFromText(fixed ? "ExchangeTiming=Fixed\r\nSleepBeforeCommand=0\r\n" : "SleepBeforeCommand=0\r\n");
    const support::TContext context(&settings, nullptr, &clock, &clock);
    fakes::FakeSerialPort line(clock);
    line.Open();
    for (const Reply& r : GetParam().Replies) line.Replies.push_back(r);
    TFPTremol fp(context);
    fp.Init(&line);
    TFpResult result;
    fp.SendCommand(std::uint8_t{0x7F}, "X", result, false);
    // The call returns the frames written, the times at which they were written, the result type
    // and the clock's final time, which is the moment the exchange ended.
    return {line.Writes, line.WriteTimesMs, result.ResultType, clock.NowMs};
  }
};

TEST_P(TremolTimingModes, SameTransmissionsAndOutcomeFailuresAtTheSameMoments) {
  const TremolTimingCase& c = GetParam();
  // The exchange runs once with fixed pauses and once without. Both records, with the expected
  // type, transmission count and Failure flag, go to ExpectTimingModesAgree.
  fakes::ExpectTimingModesAgree(Exchange(true), Exchange(false), c.Type, c.Transmissions, c.Failure);
}

INSTANTIATE_TEST_SUITE_P(Cases, TremolTimingModes, ::testing::ValuesIn(kTremolTimingCases),
                         [](const auto& c) { return std::string(c.param.Name); });

}  // namespace
