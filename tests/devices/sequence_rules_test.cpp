// How the drivers number their requests and what they do when a device answers with an earlier
// message: the bytes on the wire, for every family.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "devices/daisy.h"
#include "devices/datecs_a.h"
#include "devices/datecs_b.h"
#include "devices/datecs_c.h"
#include "devices/eltrade.h"
#include "devices/tremol.h"
#include "framed_reply.h"

namespace {

using devtest::Bytes;
using model::TFpResult;

struct NumberingCase {
  const char* Name;
  std::function<std::unique_ptr<driver::TFpBasic>(const support::TContext&)> Make;
  std::size_t SequenceAt;    // index of the sequence byte in a request frame
  std::uint8_t HighestByte;  // the last sequence byte before the number wraps to 21h
};

template <class T>
std::unique_ptr<driver::TFpBasic> Make(const support::TContext& context) {
  return std::make_unique<T>(context);
}

class Numbering : public ::testing::TestWithParam<NumberingCase> {};

// A silent device and fast requests: one frame per request, so the frames show the numbering.
TEST_P(Numbering, StartsAt22StaysInTheDocumentedRangeAndWrapsTo21) {
  const NumberingCase& c = GetParam();
  fakes::FakeClock clock;
  fakes::FakeSerialPort port(clock);
  const support::TContext context(nullptr, nullptr, &clock, &clock);
  port.Open();
  std::unique_ptr<driver::TFpBasic> fp = c.Make(context);
  fp->Init(&port);
  for (int i = 0; i < 300; ++i) {
    TFpResult result;
    fp->SendCommand(std::uint8_t{0x4A}, "", result, true);
  }
  ASSERT_EQ(port.Writes.size(), 300u);
  EXPECT_EQ(port.Writes[0][c.SequenceAt], 0x22);
  for (std::size_t i = 1; i < port.Writes.size(); ++i) {
    const std::uint8_t before = port.Writes[i - 1][c.SequenceAt];
    const std::uint8_t now = port.Writes[i][c.SequenceAt];
    ASSERT_LE(now, c.HighestByte) << "request " << i;
    ASSERT_EQ(now, before == c.HighestByte ? 0x21 : before + 1) << "request " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Families, Numbering,
                         ::testing::Values(NumberingCase{"Daisy", &Make<devices::TFPDaisy>, 2, 0xE8},
                                           NumberingCase{"DatecsA", &Make<devices::TFpDatecsA>, 2, 0x7F},
                                           NumberingCase{"DatecsB", &Make<devices::TFpDatecsB>, 2, 0x7F},
                                           NumberingCase{"DatecsC", &Make<devices::TFpDatecsC>, 5, 0xE8},
                                           NumberingCase{"Eltrade", &Make<devices::TFpEltrade>, 2, 0x7F},
                                           NumberingCase{"Tremol", &Make<devices::TFPTremol>, 2, 0x9F}),
                         [](const auto& c) { return std::string(c.param.Name); });

TEST(Numbering, ADriverTakingOverALineContinuesAfterTheOthersLastRequest) {
  devtest::TRig<devices::TFpDatecsA> first;
  first.AnswerEvery6();
  TFpResult ignored;
  first.Fp.SendCommand(std::uint8_t{0x5A}, "", ignored, true);
  devtest::TRig<devices::TFpDatecsA> next;
  next.AnswerEvery6();
  next.Fp.ContinueSequenceAfter(first.Fp.LastSequenceNo());
  next.Fp.SendCommand(std::uint8_t{0x3E}, "", ignored, true);
  EXPECT_EQ(next.Port.Writes.at(0)[2], 0x23);
}

// ---- a reply to another command: the device repeating its last message ----

struct StaleCase {
  const char* Name;
  int StaleReplies;  // how many transmissions are answered with the earlier message
  bool Fast;
  model::TFpResultType Type;
};

const StaleCase kStaleCases[] = {
    {"OnceThenTheAnswer", 1, false, model::fprOk},
    {"OnceThenTheAnswerFast", 1, true, model::fprOk},
    {"TwiceIsAnErrorInTheResponse", 2, false, model::fprErrorInResponse},
};

class StaleReply : public ::testing::TestWithParam<StaleCase> {};

// Two transmissions: the request, then the same request under the next sequence byte.
template <class TRigT>
void ExpectOneRenumberedResend(const TRigT& rig, std::size_t seqAt) {
  ASSERT_EQ(rig.Port.Writes.size(), 2u);  // never more than one resend under a new number
  EXPECT_EQ(rig.Port.Writes[0][seqAt], 0x22);
  EXPECT_EQ(rig.Port.Writes[1][seqAt], 0x23);
  // Apart from the sequence byte and the checksum, the same request.
  const Bytes& a = rig.Port.Writes[0];
  const Bytes& b = rig.Port.Writes[1];
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i + 5 < a.size(); ++i)
    if (i != seqAt) {
      EXPECT_EQ(a[i], b[i]) << "byte " << i;
    }
}

TEST_P(StaleReply, SixStatusFramesAreResentOnceUnderANewNumber) {
  const StaleCase& c = GetParam();
  devtest::TRig<devices::TFpDatecsA> rig;
  int stale = c.StaleReplies;
  rig.Port.Responder = [&](const Bytes& req) {
    // The device's last message: its diagnostic reply, sent again unchanged.
    const std::uint8_t command = stale-- > 0 ? 0x5A : req[3];
    return fakes::Reply{
        fakes::ReplyChunk{0, devtest::Reply6(req[2], command, "20.12.2026,12:00:00", rig.AnswerStatus6)}};
  };
  TFpResult result;
  rig.Fp.SendCommand(std::uint8_t{0x3E}, "", result, c.Fast);
  ExpectOneRenumberedResend(rig, 2);
  EXPECT_EQ(result.ResultType, c.Type);
  EXPECT_EQ(result.ResponseRaw, c.Type == model::fprOk ? "20.12.2026,12:00:00" : "");
}

TEST_P(StaleReply, FamilyCFramesAreResentOnceUnderANewNumber) {
  const StaleCase& c = GetParam();
  devtest::TRig<devices::TFpDatecsC> rig;
  int stale = c.StaleReplies;
  rig.Port.Responder = [&](const Bytes& req) {
    const unsigned command = stale-- > 0 ? 0x5A : devtest::Command8(req);
    return fakes::Reply{fakes::ReplyChunk{0, devtest::Reply8(req[5], command, "0\t", rig.AnswerStatus8)}};
  };
  TFpResult result;
  rig.Fp.SendCommand(std::uint8_t{0x3E}, "", result, c.Fast);
  ExpectOneRenumberedResend(rig, 5);
  EXPECT_EQ(result.ResultType, c.Type);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleReply, ::testing::ValuesIn(kStaleCases),
                         [](const auto& c) { return std::string(c.param.Name); });

// A raw request is the caller's frame: answered with an earlier message it fails, and goes out
// under no other number; a lost reply is still answered by the same frame.
TEST(StaleReply, ARawRequestIsNeverRenumbered) {
  devtest::TRig<devices::TFpDatecsA> rig;
  rig.Port.Responder = [&](const Bytes& req) {
    return fakes::Reply{fakes::ReplyChunk{0, devtest::Reply6(req[2], 0x5A, "old", rig.AnswerStatus6)}};
  };
  const auto result = rig.Fp.RawRequest(0x4A, "");
  ASSERT_EQ(rig.Port.Writes.size(), 1u);
  EXPECT_EQ(result->ResultType, model::fprError);
  EXPECT_NE(result->ResultText.find("not sent again under a new sequence byte"), std::string::npos);

  devtest::TRig<devices::TFpDatecsA> lost;
  int silent = 1;
  lost.Port.Responder = [&](const Bytes& req) {
    if (silent-- > 0) return fakes::Reply{};
    return fakes::Reply{fakes::ReplyChunk{0, devtest::Reply6(req[2], req[3], "fresh", lost.AnswerStatus6)}};
  };
  const auto answered = lost.Fp.RawRequest(0x4A, "");
  ASSERT_EQ(lost.Port.Writes.size(), 2u);
  EXPECT_EQ(lost.Port.Writes[0], lost.Port.Writes[1]);
  EXPECT_EQ(answered->ResultType, model::fprOk);
  EXPECT_EQ(answered->ResponseRaw, "fresh");
  // The driver renumbers its own requests again afterwards.
  TFpResult next;
  rig.Port.Writes.clear();
  rig.Fp.SendCommand(std::uint8_t{0x3E}, "", next, false);
  EXPECT_EQ(rig.Port.Writes.size(), 2u);
}

}  // namespace
