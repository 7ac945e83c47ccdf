/*
 * Checks the classic-frame codec against fixed byte strings. Scan turns a buffer into a TScan: its
 * Result says whether a request was found, more bytes are needed, a frame must be rejected or
 * bytes skipped, and its Consumed tells the caller how many bytes to drop. BuildReply goes the
 * other way, from a request and a reply status to frame bytes. A TWireDamage argument can bend the
 * sequence byte or the check bytes on purpose.
 */
#include "emulator/framed_codec.h"

#include <gtest/gtest.h>

#include "emu_test_util.h"

namespace {

using emulator::TFramedCodec;
using emulator::TScan;
using emutest::Bytes;

TEST(FramedCodec, ReadsKnownRequests) {
  TFramedCodec codec;
  // status request, sequence 2, no data
  TScan scan = codec.Scan(Bytes({0x01, 0x24, 0x22, 0x5A, 0x05, 0x30, 0x30, 0x3A, 0x35, 0x03}));
  ASSERT_EQ(scan.Result, TScan::TResult::Request);
  // Consumed covers the whole ten-byte input, so a caller dropping that many bytes keeps nothing
  // of this frame.
  EXPECT_EQ(scan.Consumed, 10u);
  // Seq and Command hold the raw third and fourth bytes as they arrived, with no offset taken off.
  EXPECT_EQ(scan.Request.Seq, 0x22);
  EXPECT_EQ(scan.Request.Command, 0x5A);
  EXPECT_EQ(scan.Request.Data, "");
  // report request, sequence 3, data "0"
  scan = codec.Scan(Bytes({0x01, 0x25, 0x23, 0x45, 0x30, 0x05, 0x30, 0x30, 0x3C, 0x32, 0x03}));
  ASSERT_EQ(scan.Result, TScan::TResult::Request);
  EXPECT_EQ(scan.Request.Command, 0x45);
  EXPECT_EQ(scan.Request.Data, "0");
  // The test helper builds the same bytes.
  EXPECT_EQ(emutest::ClassicRequest(0x23, 0x45, "0"), scan.Request.Frame);
}

TEST(FramedCodec, BuildsKnownReply) {
  TFramedCodec codec;
  emulator::TRequest request;
  request.Seq = 0x23;
  request.Command = 0x45;
  emulator::TReply reply;
  reply.Status = std::string(6, '\x80');
  EXPECT_EQ(codec.BuildReply(request, reply, {}), Bytes({0x01, 0x2B, 0x23, 0x45, 0x04, 0x80, 0x80, 0x80, 0x80, 0x80,
                                                         0x80, 0x05, 0x30, 0x33, 0x39, 0x3C, 0x03}));

  emulator::TWireDamage wrongSeq;
  wrongSeq.WrongSeq = true;
  // WrongSeq answers with the request's sequence plus one, so 0x23 comes back as 0x24 at index 2.
  EXPECT_EQ(codec.BuildReply(request, reply, wrongSeq)[2], '\x24');
  request.Seq = 0xE8;  // the sequence byte wraps to 0x21
  EXPECT_EQ(codec.BuildReply(request, reply, wrongSeq)[2], '\x21');

  request.Seq = 0x23;
  emulator::TWireDamage badSum;
  badSum.BadChecksum = true;
  std::string good = codec.BuildReply(request, reply, {});
  std::string bad = codec.BuildReply(request, reply, badSum);
  // Under BadChecksum only the four bytes from index 12 may differ; the header, the status and the
  // 05h byte at index 11 stay as in the good reply.
  EXPECT_EQ(bad.substr(0, 12), good.substr(0, 12));
  EXPECT_NE(bad.substr(12, 4), good.substr(12, 4));
}

TEST(FramedCodec, CutsTheStream) {
  TFramedCodec codec;
  const std::string request = emutest::ClassicRequest(0x22, 0x5A);
  struct TCase {
    const char* Name;
    std::string Input;
    TScan::TResult Result;
    std::size_t Consumed;
  };
  std::string badSum = request;
  // Flipping the low bit of one byte keeps the frame complete in length but breaks its check, so
  // the frame is rejected rather than awaited.
  badSum[7] ^= 1;
  const TCase cases[] = {
      {"noise before a frame", "\x16\xFF" + request, TScan::TResult::Skip, 2},
      {"half a frame", request.substr(0, 6), TScan::TResult::NeedMore, 0},
      {"bad checksum", badSum, TScan::TResult::Reject, request.size()},
      {"length below an empty request", Bytes({0x01, 0x23, 0x22}), TScan::TResult::Skip, 1},
      // A wide-frame status request of another family: its first bytes read as a long length,
      // and once complete its 05 and 03 are not where this frame wants them.
      {"wide frame",
       Bytes({0x01, 0x30, 0x30, 0x32, 0x3A, 0x22, 0x30, 0x30, 0x35, 0x3A, 0x05, 0x30, 0x31, 0x3C, 0x32, 0x03}) +
           std::string(6, '\x00'),
       TScan::TResult::Skip, 1},
      {"Tremol status request", Bytes({0x02, 0x23, 0x22, 0x60, 0x36, 0x31, 0x0A}), TScan::TResult::Skip, 7},
  };
  // Each case scans its own buffer. Consumed is how far a caller would drop: 2 clears the leading
  // noise, 0 keeps half a frame until more arrives, and the full size throws out a bad frame. A
  // consumed count of 1 drops only a start byte that did not lead to a valid frame, while 7 drops
  // a whole Tremol frame.
  for (const TCase& c : cases) {
    TScan scan = codec.Scan(c.Input);
    EXPECT_EQ(scan.Result, c.Result) << c.Name;
    EXPECT_EQ(scan.Consumed, c.Consumed) << c.Name;
  }
}

}  // namespace
