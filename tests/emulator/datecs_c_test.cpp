// Datecs family C: the wide frame, TAB fields, error codes as reply data.
#include <gtest/gtest.h>

#include "emu_test_util.h"
#include "emulator/datecs_c_device.h"
#include "emulator/wide_codec.h"
#include "platform/cp1251.h"

namespace {

using emutest::Bytes;
using emutest::WideFrame;

// Reply data and status bytes (8) of a wide reply.
std::string ReplyData(const std::string& frame) { return frame.size() < 25 ? "" : frame.substr(10, frame.size() - 25); }
// A frame shorter than 25 bytes yields empty data and status. Data starts at offset 10 and is size
// - 25 bytes long, and the eight status bytes end six bytes before the frame's end. With empty
// data the frame is exactly 25 bytes.
std::string ReplyStatus(const std::string& frame) {
  return frame.size() < 25 ? "" : frame.substr(frame.size() - 14, 8);
}
bool BitSet(const std::string& frame, int byte, int bit) {
  std::string status = ReplyStatus(frame);
  // Requires all eight status bytes, so a short or empty reply counts as no bit set.
  return status.size() == 8 && (static_cast<unsigned char>(status[byte]) >> bit & 1);
}

struct TDatecsC : emutest::TBench {
  int Seq = 0x21;
  explicit TDatecsC(std::vector<std::string> faults = {})
      : TBench(&emulator::CreateDatecsCDevice, {"FP-700MX", "DT279013", "02279013"}, std::move(faults)) {}
  // Seq starts at 0x21, so the first Ask sends sequence byte 0x22.
  std::string Ask(int command, const std::string& data = "") { return Send(WideFrame(++Seq, command, data)); }
};

TEST(DatecsC, ReadsKnownRequestsAndIgnoresOtherProtocols) {
  emulator::TWideCodec codec;
  const std::string status =
      Bytes({0x01, 0x30, 0x30, 0x32, 0x3A, 0x22, 0x30, 0x30, 0x35, 0x3A, 0x05, 0x30, 0x31, 0x3C, 0x32, 0x03});
  // The hand-written bytes must equal what WideFrame builds for sequence 0x22, command 0x5A and no
  // data.
  EXPECT_EQ(WideFrame(0x22, 0x5A, ""), status);
  emulator::TScan scan = codec.Scan(status);
  ASSERT_EQ(scan.Result, emulator::TScan::TResult::Request);
  EXPECT_EQ(scan.Request.Command, 0x5A);
  scan = codec.Scan(Bytes(
      {0x01, 0x30, 0x30, 0x32, 0x3C, 0x23, 0x30, 0x30, 0x34, 0x35, 0x58, 0x09, 0x05, 0x30, 0x32, 0x32, 0x30, 0x03}));
  ASSERT_EQ(scan.Result, emulator::TScan::TResult::Request);
  EXPECT_EQ(scan.Request.Seq, 0x23);
  EXPECT_EQ(scan.Request.Data, "X\t");

  // The classic status probe of the other families is no request here, and gets no answer.
  TDatecsC device;
  // Neither the classic status probe nor the other byte sequence is read as a request, so each
  // gets an empty reply.
  EXPECT_EQ(device.Send(emutest::ClassicRequest(0x22, 0x5A)), "");
  EXPECT_EQ(device.Send(Bytes({0x02, 0x23, 0x22, 0x60, 0x36, 0x31, 0x0A})), "");
  const std::string reply = device.Send(status);
  EXPECT_EQ(reply, WideFrame(0x22, 0x5A, "FP-700MX,1.00BG 08Jul20 1200,C7AF,00,DT279013,02279013", ReplyStatus(reply)));
  // The identity comes back in fields 0, 4 and 5 of the reply data.
  EXPECT_EQ(ReplyStatus(reply), Bytes({0x80, 0x80, 0x80, 0x80, 0x86, 0x98, 0x80, 0x80}));
}

TEST(DatecsC, KeepsAReceiptInTabFields) {
  TDatecsC device;
  // Reply data of this family always starts with the error code, which is 0 on success, followed
  // by a TAB.
  EXPECT_EQ(ReplyData(device.Ask(0x3E)), "0\t05-03-24 14:07:09\t");
  std::string opened = device.Ask(0x30, "1\t0\t1\t\t");
  // The receipt number is known at opening, before the close reports it again.
  EXPECT_EQ(ReplyData(opened), "0\t0000001\t");
  EXPECT_TRUE(BitSet(opened, 2, 3));
  EXPECT_EQ(ReplyData(device.Ask(0x31, platform::Utf8ToCp1251("Хляб\t1\t1.2\t2\t0\t\t0\t"))), "0\t");
  EXPECT_EQ(ReplyData(device.Ask(0x36, "Text\t")), "0\t");
  // Paying 5 against the 2.40 sale answers R with the change of 2.60.
  EXPECT_EQ(ReplyData(device.Ask(0x35, "0\t5\t")), "0\tR\t2.60\t");
  EXPECT_EQ(ReplyData(device.Ask(0x4C)), "0\t1\t1\t1\t2.40\t5.00\t");  // open, number 1, paid
  std::string closed = device.Ask(0x38);
  EXPECT_EQ(ReplyData(closed), "0\t0000001\t");
  EXPECT_EQ(ReplyData(device.Ask(0x4C)), "0\t0\t1\t1\t2.40\t5.00\t");  // closed, the last one's
  EXPECT_FALSE(BitSet(closed, 2, 3));
  ASSERT_EQ(device.Roll.size(), 1u);
  EXPECT_NE(device.Roll[0].find("2.000 x 1.20                    2.40 А"), std::string::npos) << device.Roll[0];

  // 5.00 paid, 2.60 given back: 2.40 in the drawer.
  EXPECT_EQ(ReplyData(device.Ask(0x46, "1\t2.4\t")), "0\t0.00\t0.00\t2.40\t");
  // The time is accepted with the trailing DST and read back without it.
  EXPECT_EQ(ReplyData(device.Ask(0x3D, "30-06-24 12:00:00 DST\t")), "0\t");
  EXPECT_EQ(ReplyData(device.Ask(0x3E)), "0\t30-06-24 12:00:00\t");

  // Opens a refund receipt with the original number 0000001 and the fiscal memory 02279013. The
  // roll later shows "СТОРНО БОН".
  device.Ask(0x2B, "1\t0\tU7\t1\t1\t0000001\t050320241407\t02279013\t");
  // VAT group 2 at price 1 prints as "1.00 Б".
  device.Ask(0x31, "X\t2\t1\t\t0\t\t0\t");
  EXPECT_EQ(ReplyData(device.Ask(0x4C)), "0\t3\t2\t1\t1.00\t0.00\t");  // a refund open
  device.Ask(0x38);
  EXPECT_NE(device.Roll.back().find("СТОРНО БОН"), std::string::npos);
  EXPECT_NE(device.Roll.back().find("1.00 Б"), std::string::npos) << device.Roll.back();
}

TEST(DatecsC, RefusesWithNegativeErrorCodes) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, std::string>> Before;
    int Command;
    std::string Data;
    const char* Code;
    int Byte, Bit;
  };
  const TCase cases[] = {
      {"second receipt", {{0x30, "1\t0\t1\t\t"}}, 0x30, "1\t0\t1\t\t", "-111047", 1, 1},
      {"sale without a receipt", {}, 0x31, "X\t1\t1\t1\t0\t\t0\t", "-111016", 1, 1},
      {"no such VAT group", {{0x30, "1\t0\t1\t\t"}}, 0x31, "X\t9\t1\t1\t0\t\t0\t", "-111002", 0, 0},
      {"cash out of an empty drawer", {}, 0x46, "1\t10\t", "-111017", 1, 1},
      {"no such command", {}, 0x71, "", "-111003", 0, 1},
  };
  for (const TCase& c : cases) {
    TDatecsC device;
    for (const auto& [command, data] : c.Before) device.Ask(command, data);
    std::string reply = device.Ask(c.Command, c.Data);
    // A refusal's data is the negative code alone, with no trailing TAB.
    EXPECT_EQ(ReplyData(reply), c.Code) << c.Name;
    EXPECT_TRUE(BitSet(reply, c.Byte, c.Bit)) << c.Name;
  }

  // A chosen error code, on request, without acting.
  TDatecsC chosen({"0x30:error=101007*1"});
  // The chosen code comes back negated and raises byte 1 bit 1 without opening the receipt.
  // Because of "*1", the next identical opening succeeds.
  std::string reply = chosen.Ask(0x30, "1\t0\t1\t\t");
  EXPECT_EQ(ReplyData(reply), "-101007");
  EXPECT_TRUE(BitSet(reply, 1, 1));
  EXPECT_FALSE(BitSet(reply, 2, 3));
  EXPECT_TRUE(BitSet(chosen.Ask(0x30, "1\t0\t1\t\t"), 2, 3));
}

}  // namespace
