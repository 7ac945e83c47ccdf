// The device session with the Daisy personality: answers, receipt state, repeats and faults.
#include <gtest/gtest.h>

#include "emu_test_util.h"
#include "emulator/daisy_device.h"
#include "emulator/framed_device.h"
#include "platform/cp1251.h"

namespace {

using emutest::ClassicReplyData;
using emutest::ClassicReplyStatus;
using emutest::ClassicRequest;

// Identity given to every bench. Its second and third values come back as fields 4 and 5 of the
// 0x5A reply and are printed on the roll after "ФУ".
const emulator::TIdentity kDaisy{"CompactM", "DY448967", "36607003"};

// The device reads cp1251 bytes, so Cyrillic test text is converted before framing. The journal
// then shows these converted bytes in hex.
std::string Ansi(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }

// Returns false instead of indexing past the end when the status is shorter than byte + 1. Bit 0
// is the lowest bit, so for the byte 0xB8, (0xB8 >> 3) & 1 is 1 and bit 3 counts as set.
bool BitSet(const std::string& status, int byte, int bit) {
  return status.size() > static_cast<std::size_t>(byte) && (static_cast<unsigned char>(status[byte]) >> bit & 1);
}

// Seq starts at 0x21 and Ask pre-increments it, so the first Ask goes out with sequence byte 0x22.
// Tests that send frames by hand reset Seq afterwards so a later Ask does not reuse a byte and get
// treated as a repeat.
struct TDaisy : emutest::TBench {
  int Seq = 0x21;
  // The offset is in seconds against the computer's clock. A bench built with 300 reads five
  // minutes ahead.
  explicit TDaisy(std::vector<std::string> faults = {}, std::int64_t offset = 0)
      : TBench(&emulator::CreateDaisyDevice, kDaisy, std::move(faults), offset) {}
  // Data travels as raw bytes, so callers convert Cyrillic text with Ansi first.
  std::string Ask(int command, const std::string& data = "") { return Send(ClassicRequest(++Seq, command, data)); }
  // A receipt with one sale of 2 x 1.20, paid with 5.00 in cash, not yet closed.
  void SellBread() {
    // The opening fields are operator and password, then an empty sale number. The single sale of
    // 2 x 1.20 makes 2.40, and paying 5.00 leaves 2.60 change.
    Ask(0x30, "1,1,");
    Ask(0x31, Ansi("Хляб\nбял\tА1.20*2"));
    Ask(0x35, "\n\tP5");
  }
};

TEST(DaisySession, ReportsNumbersStatusAndClock) {
  TDaisy daisy({}, 300);
  // The status request answers with six comma-separated fields, and only the two identity fields
  // are checked.
  std::string reply = daisy.Ask(0x5A);
  std::vector<std::string> fields = emulator::SplitFields(ClassicReplyData(reply), ',');
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[4], "DY448967");
  EXPECT_EQ(fields[5], "36607003");
  EXPECT_EQ(ClassicReplyStatus(reply), emutest::Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0xB8}));

  // The computer's clock reads 05-03-24 14:07:09; the device runs five minutes ahead.
  EXPECT_EQ(ClassicReplyData(daisy.Ask(0x3E)), "05-03-24 14:12:09");
  // Setting the clock answers with the same status as the idle status request, so no error bit is
  // raised. The next read then shows the set time, not the offset one.
  EXPECT_EQ(ClassicReplyStatus(daisy.Ask(0x3D, "31-12-24 23:59:00")), ClassicReplyStatus(reply));
  EXPECT_EQ(ClassicReplyData(daisy.Ask(0x3E)), "31-12-24 23:59:00");
}

TEST(DaisySession, KeepsReceiptStateAndNumbersClosedReceipts) {
  TDaisy daisy;
  // Bit 3 of status byte 2 tracks the open receipt. It is set once the receipt opens, stays set
  // through the sale, and clears after 0x38 closes it.
  EXPECT_TRUE(BitSet(ClassicReplyStatus(daisy.Ask(0x30, "1,1,")), 2, 3));
  EXPECT_TRUE(BitSet(ClassicReplyStatus(daisy.Ask(0x31, Ansi("Хляб\nбял\tА1.20*2"))), 2, 3));
  EXPECT_EQ(ClassicReplyData(daisy.Ask(0x35, "\n\tP5")), "R2.60");
  std::string closed = daisy.Ask(0x38);
  EXPECT_FALSE(BitSet(ClassicReplyStatus(closed), 2, 3));
  // 0x71 gives the number of the last closed receipt, zero-padded to seven digits.
  EXPECT_EQ(ClassicReplyData(daisy.Ask(0x71)), "0000001");

  // Roll gains one printed text per closed receipt. The time on it is the computer clock, because
  // this bench has no offset.
  ASSERT_EQ(daisy.Roll.size(), 1u);
  const std::string& paper = daisy.Roll[0];
  for (const char* piece : {"ФУ DY448967", "Хляб", "бял", "2.000 x 1.20", "2.40 А", "ОБЩА СУМА", "В БРОЙ", "5.00",
                            "РЕСТО", "2.60", "Бон № 0000001", "05.03.2024 14:07:09"})
    EXPECT_NE(paper.find(piece), std::string::npos) << piece << "\n" << paper;

  // A second receipt on the same device continues the numbering at 0000002.
  daisy.SellBread();
  daisy.Ask(0x38);
  EXPECT_EQ(ClassicReplyData(daisy.Ask(0x71)), "0000002");
}

TEST(DaisySession, ResentFrameIsAnsweredAgainWithoutActingTwice) {
  TDaisy daisy;
  daisy.Ask(0x30, "1,1,");
  // Two sends of this one frame, with the same sequence byte 0x30 and the same bytes, are answered
  // identically. The device acts only on the first.
  const std::string sale = ClassicRequest(0x30, 0x31, Ansi("Хляб\tА1.20"));
  const std::string first = daisy.Send(sale);
  EXPECT_EQ(daisy.Send(sale), first);
  // Makes the next Ask use 0x31, so it is not mistaken for a resend of the 0x30 frame.
  daisy.Seq = 0x30;
  daisy.Ask(0x35, "\tP");
  const std::string close = ClassicRequest(0x40, 0x38);
  const std::string closed = daisy.Send(close);
  EXPECT_EQ(daisy.Send(close), closed);

  ASSERT_EQ(daisy.Roll.size(), 1u);
  // With the sale counted once, the receipt totals 1.20. No 2.40 appears, which would be two
  // sales.
  EXPECT_EQ(daisy.Roll[0].find("2.40"), std::string::npos) << daisy.Roll[0];
  // Journal entries 0 and 1 are the opening and the first sale, so entry 2 is the resent sale,
  // marked "repeat".
  EXPECT_EQ(daisy.Journal[2], "seq=30 cmd=31 data=D5EBFFE109C0312E3230 repeat");
  EXPECT_EQ(daisy.Journal.back(), "seq=40 cmd=38 data= repeat");

  // The same sequence byte with another request is a new request.
  EXPECT_TRUE(BitSet(ClassicReplyStatus(daisy.Send(ClassicRequest(0x40, 0x30, "1,1,"))), 2, 3));
  // The same sequence byte 0x40 as the earlier close, but with different bytes, so it opens and
  // sells on a new receipt.
  daisy.Send(ClassicRequest(0x40, 0x31, Ansi("Мляко\tБ2")));
  daisy.Seq = 0x41;
  daisy.Ask(0x38);
  EXPECT_EQ(ClassicReplyData(daisy.Ask(0x71)), "0000002");
  ASSERT_EQ(daisy.Roll.size(), 2u);
  EXPECT_NE(daisy.Roll[1].find("Мляко"), std::string::npos);
}

TEST(DaisySession, RefusesWithStatusBits) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, std::string>> Before;
    int Command;
    std::string Data;
    int Byte, Bit;
    int ErrorNumber;
  };
  // Each case runs on a fresh device after its Before requests. Byte and Bit name the status bit
  // expected to be set, and ErrorNumber is compared with status byte 3. Byte -1 means the refusal
  // shows in the reply data, starting with "F,".
  const TCase cases[] = {
      {"sale without a receipt", {}, 0x31, "X\tA1", 1, 1, 0},
      {"second receipt", {{0x30, "1,1,"}}, 0x30, "1,1,", 1, 1, 19},
      {"no such command", {}, 0x99, "", 0, 1, 0},
      {"price is no number", {{0x30, "1,1,"}}, 0x31, "X\tA1.2.3", 0, 0, 0},
      {"clock text", {}, 0x3D, "2024-03-05", 0, 0, 0},
      {"closing an empty receipt", {{0x30, "1,1,"}}, 0x38, "", 1, 1, 0},
      {"cash out of an empty drawer", {}, 0x46, "-10", -1, 0, 0},
  };
  for (const TCase& c : cases) {
    TDaisy daisy;
    for (const auto& [command, data] : c.Before) daisy.Ask(command, data);
    std::string reply = daisy.Ask(c.Command, c.Data);
    std::string status = ClassicReplyStatus(reply);
    if (c.Byte < 0) {
      EXPECT_EQ(ClassicReplyData(reply).substr(0, 2), "F,") << c.Name;
      continue;
    }
    EXPECT_TRUE(BitSet(status, c.Byte, c.Bit)) << c.Name;
    // Bit 5 of byte 0 must be set alongside the case's own bit in every refusal that uses status
    // bits.
    EXPECT_TRUE(BitSet(status, 0, 5)) << c.Name;
    // The mask drops the high bit: an error of 12 arrives as 0x8C, and 0x8C & 0x7F is 12.
    EXPECT_EQ(static_cast<unsigned char>(status[3]) & 0x7F, c.ErrorNumber) << c.Name;
  }
}

TEST(DaisySession, InjectsFaults) {
  const std::string status = ClassicRequest(0x22, 0x5A);
  // A fault-free reply to the same frame serves as the reference that each fault's output is
  // compared with.
  const std::string clean = TDaisy().Send(status);
  const std::size_t half = clean.size() / 2;
  using Chunks = std::vector<std::pair<int, std::string>>;
  struct TCase {
    const char* Fault;
    Chunks Expected;
  };
  // The same data and status as the clean reply, with only the sequence byte changed to 0x23. The
  // assert below shows ClassicReply rebuilds the clean frame exactly.
  const std::string wrongSeq = emutest::ClassicReply(0x23, 0x5A, ClassicReplyData(clean), ClassicReplyStatus(clean));
  ASSERT_EQ(emutest::ClassicReply(0x22, 0x5A, ClassicReplyData(clean), ClassicReplyStatus(clean)), clean);
  // A "0x5A:" prefix limits a fault to that command, so "0x31:nak" leaves the status reply
  // untouched. Expected lists each output chunk as a delay in milliseconds and its bytes; an empty
  // list means nothing is sent.
  const TCase cases[] = {
      {"0x5A:nak", {{0, "\x15"}}},
      {"drop", {}},
      {"0x5A:silence", {}},
      {"0x5A:echo", {{0, status}}},
      {"wrong-seq", {{0, wrongSeq}}},
      {"0x5A:delay=500", {{500, clean}}},
      {"0x5A:wait=2/50", {{0, "\x16"}, {50, "\x16"}, {50, clean}}},
      {"0x5A:wait-inside=1/40", {{0, clean.substr(0, half)}, {40, "\x16"}, {40, clean.substr(half)}}},
      {"split=30", {{0, clean.substr(0, half)}, {30, clean.substr(half)}}},
      {"0x31:nak", {{0, clean}}},  // another command: untouched
  };
  for (const TCase& c : cases) {
    TDaisy daisy({c.Fault});
    Chunks got;
    for (const emulator::TOutChunk& chunk : daisy.Chunks(status)) got.emplace_back(chunk.DelayMs, chunk.Bytes);
    EXPECT_EQ(got, c.Expected) << c.Fault;
  }

  // Only the checksum should differ, so the first 12 bytes still match the clean reply.
  TDaisy badSum({"bad-checksum"});
  std::string damaged = badSum.Send(status);
  EXPECT_EQ(damaged.substr(0, 12), clean.substr(0, 12));
  EXPECT_NE(damaged, clean);

  // "status=2.1" sets bit 1 of byte 2, and "data=a,b" replaces the reply data. The journal lists
  // both faults joined by a comma.
  TDaisy chosen({"0x5A:status=2.1", "0x5A:data=a,b"});
  std::string reply = chosen.Send(status);
  EXPECT_TRUE(BitSet(ClassicReplyStatus(reply), 2, 1));
  EXPECT_EQ(ClassicReplyData(reply), "a,b");
  EXPECT_EQ(chosen.Journal[0], "seq=22 cmd=5A data= faults=0x5A:status=2.1,0x5A:data=a,b");
}

TEST(DaisySession, RefusedOrLostRequestsLeaveNoTraceButLostRepliesDo) {
  // A refused or lost opening: the resend opens the receipt.
  for (const char* fault : {"0x30:nak*1", "0x30:drop*1", "0x30:echo*1"}) {
    // The "*1" suffix applies the fault once. The resend of the identical frame is therefore acted
    // on, not taken as a repeat of a request that never took effect.
    TDaisy daisy({fault});
    const std::string open = ClassicRequest(0x22, 0x30, "1,1,");
    daisy.Send(open);
    EXPECT_TRUE(BitSet(ClassicReplyStatus(daisy.Send(open)), 2, 3)) << fault;
  }
  // A chosen device error refuses without acting.
  TDaisy refused({"0x30:error=12*1"});
  std::string reply = refused.Ask(0x30, "1,1,");
  // Error 12 shows as 0x8C in byte 3 and the receipt stays closed. The following sale is then
  // refused with byte 1 bit 1, like a sale without a receipt.
  EXPECT_EQ(static_cast<unsigned char>(ClassicReplyStatus(reply)[3]), 0x8C);
  EXPECT_FALSE(BitSet(ClassicReplyStatus(reply), 2, 3));
  EXPECT_TRUE(BitSet(ClassicReplyStatus(refused.Ask(0x31, "X\tA1")), 1, 1));

  // A lost reply to the closing: the device has printed; the resend gets the answer, not a second receipt.
  TDaisy daisy({"0x38:silence*1"});
  daisy.SellBread();
  const std::string close = ClassicRequest(0x50, 0x38);
  // The device closes and prints but sends nothing. The resend gets the kept answer, and Roll
  // still holds a single receipt.
  EXPECT_EQ(daisy.Send(close), "");
  EXPECT_EQ(ClassicReplyData(daisy.Send(close)), "1,0000001");
  EXPECT_EQ(daisy.Roll.size(), 1u);
}

TEST(DaisySession, CutsRequestsOutOfTheStream) {
  TDaisy daisy;
  const std::string status = ClassicRequest(0x22, 0x5A);
  // Two requests in one read are both answered, in order.
  std::string both = daisy.Send(status + ClassicRequest(0x23, 0x3E));
  // Each reply frame starts with byte 0x01, so searching from offset 1 finds the second reply. Its
  // data is the clock.
  EXPECT_EQ(ClassicReplyData(both.substr(both.find('\x01', 1))), "05-03-24 14:07:09");

  // A leftover half frame from long ago does not swallow the next request.
  daisy.Device->Feed(status.substr(0, 5), 1000);
  // The five bytes fed at 1000 are dropped as stale when the full frame arrives at 2000, so
  // exactly one output results.
  EXPECT_EQ(daisy.Device->Feed(status, 2000).size(), 1u);

  // A request with a bad checksum is refused and journaled.
  std::string bad = ClassicRequest(0x24, 0x5A);
  // Overwriting byte 5 breaks the checksum. The reply is the single byte 0x15, and the whole frame
  // is journaled in hex.
  bad[5] = '\x31';
  EXPECT_EQ(daisy.Send(bad), "\x15");
  EXPECT_EQ(daisy.Journal.back(), "rejected frame=" + emulator::HexBytes(bad));
}

TEST(DaisySession, DoesNotActOnItsOwnReplyEchoedBack) {
  // A terminal left in echo mode hands the reply back; it is a well-formed frame, but not a request.
  TDaisy daisy;
  daisy.Ask(0x30, "1,1,");
  const std::string reply = daisy.Ask(0x31, "X\tA1");
  // The echoed reply gets no answer at all.
  EXPECT_EQ(daisy.Send(reply), "");
  EXPECT_EQ(daisy.Journal.back(), "echo of the last reply ignored");
  daisy.Ask(0x38);
  // A total of 1.00 proves the sale of X at 1 was counted once, even though its reply came back as
  // a well-formed frame.
  EXPECT_NE(daisy.Roll.at(0).find("ОБЩА СУМА                           1.00"), std::string::npos) << daisy.Roll[0];
}

TEST(DaisySession, RejectsFaultsTheDeviceCannotShow) {
  // The status has six bytes of eight bits, and byte 3 carries the error in seven bits. Each of
  // these rules is rejected with EFaultRuleError when the device is built.
  for (const char* fault : {"status=6.0", "status=2.8", "error=0", "error=128"}) {
    emulator::TFaultPlan plan;
    plan.Add(emulator::ParseFaultRule(fault));
    emulator::TDeviceSetup setup;
    EXPECT_THROW(emulator::TEmuDevice(emulator::CreateDaisyDevice(setup), plan), emulator::EFaultRuleError) << fault;
  }
}

}  // namespace
