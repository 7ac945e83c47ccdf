// The judgement both engines make of what came back before they look for a frame.
#include "protocol/reply_class.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using protocol::ClassifyReply;
using protocol::TReplyKind;

// The classifier takes the wait and refusal byte values as arguments, so these two constants are
// fed to it on every call rather than built into it.
constexpr std::uint8_t WAIT = 0x16, NAK = 0x15;

struct ClassCase {
  const char* Name;
  std::vector<std::uint8_t> Bytes;
  TReplyKind Kind;
  // Index where the reply begins once the leading wait bytes are skipped: {WAIT, WAIT, 0x01, NAK}
  // gives 2, and for wait bytes alone it equals the length, 3.
  std::size_t Start;
  model::TFpResultType Type;  // what a frameless reply reports
  const char* Text;
};

TEST(ReplyClass, NothingWaitRefusalOrFrame) {
  // clang-format off
  const ClassCase cases[] = {
      {"nothing", {}, TReplyKind::Nothing, 0, model::fprNoResponse, "Няма отговор!"},
      {"wait bytes only", {WAIT, WAIT, WAIT}, TReplyKind::OnlyWait, 3, model::fprWait, "Изчакайте за отговор!"},
      {"refusal", {NAK}, TReplyKind::Refusal, 0, model::fprCommandError, "Грешка в командата!"},
      {"refusal after wait bytes, whatever follows", {WAIT, NAK, 0x01, 0x02}, TReplyKind::Refusal, 1,
       model::fprCommandError, "Грешка в командата!"},
      {"frame after wait bytes", {WAIT, WAIT, 0x01, NAK}, TReplyKind::Frame, 2, model::fprUnknownError, ""},
      {"a wait byte inside a frame does not move its start", {0x01, WAIT, 0x03}, TReplyKind::Frame, 0,
       model::fprUnknownError, ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Only the first byte that is not a wait byte decides the kind, which is why a NAK after it
    // still counts as a frame.
    const auto reply = ClassifyReply(c.Bytes.data(), c.Bytes.size(), WAIT, NAK);
    EXPECT_EQ(reply.Kind, c.Kind);
    EXPECT_EQ(reply.Start, c.Start);

    model::TFpResult result;
    result.ResultType = model::fprUnknownError;  // a frame leaves it alone
    // Returns true for every frameless kind here and fills ResultType and ResultText. For a frame
    // it returns false and leaves fprUnknownError and the empty text as set just above.
    EXPECT_EQ(protocol::ReportFramelessReply(reply.Kind, result), c.Kind != TReplyKind::Frame);
    EXPECT_EQ(result.ResultType, c.Type);
    EXPECT_EQ(result.ResultText, c.Text);
  }
}

}  // namespace
