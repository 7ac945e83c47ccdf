// The LAN interface of an emulated Tremol: the password line and the answers to the readiness ping.
#include "emulator/lan_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using emulator::TLanGate;

struct TStep {
  std::string Sent;
  bool DeviceIdle;
  std::string Answer;    // the gate's own answer
  std::string ToDevice;  // what reaches the device
};

struct TGateCase {
  const char* Name;
  std::string Password;
  std::vector<TStep> Steps;
  std::vector<std::string> Journal;
};

void PrintTo(const TGateCase& c, std::ostream* out) { *out << c.Name; }

const std::string kFrame = "\x02\x24\x21\x60\x30\x35\x0A";

const TGateCase kCases[] = {
    {"NoPasswordPingThenFrame", "", {{"\x09", true, "\x40", ""}, {"\x09" + kFrame, true, "\x40", kFrame}}, {}},
    // Inside a request 09h is a byte of the frame (a TAB in its data).
    {"PingByteInsideARequest", "", {{"\x09", false, "", "\x09"}}, {}},
    {"PasswordThenPing",
     "1234",
     {{"\x09", true, "\x50", ""}, {"1234\n", true, "", ""}, {"\x09", true, "\x40", ""}},
     {"lan ping 50 password awaited"}},
    {"PasswordAndPingTogether", "1234", {{"1234\n\x09" + kFrame, true, "\x40", kFrame}}, {}},
    {"WrongPasswordStaysRefused",
     "1234",
     {{"123\n\x09", true, "\x70", ""}, {kFrame + "\x09", true, "\x70", ""}},
     {"lan password wrong", "lan ping 70 wrong password", "lan ping 70 wrong password"}},
    // A frame sent before the password is taken for a wrong password, not carried out.
    {"FrameBeforePassword",
     "1234",
     {{kFrame, true, "", ""}, {"\x09", true, "\x70", ""}},
     {"lan password wrong", "lan ping 70 wrong password"}},
};

class LanGate : public ::testing::TestWithParam<TGateCase> {};

TEST_P(LanGate, AnswersPingsAndPassesOnlyWhatFollowsThePassword) {
  const TGateCase& c = GetParam();
  std::vector<std::string> journal;
  TLanGate gate(c.Password, [&](const std::string& line) { journal.push_back(line); });
  for (const TStep& step : c.Steps) {
    std::string answer;
    EXPECT_EQ(gate.Take(step.Sent, step.DeviceIdle, answer), step.ToDevice);
    EXPECT_EQ(answer, step.Answer);
  }
  EXPECT_EQ(journal, c.Journal);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanGate, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.Name); });

TEST(LanGateConnections, ANewConnectionIsAskedAgainAndAnotherOneIsBusy) {
  TLanGate gate("1234", {});
  std::string answer;
  gate.Take("1234\n", true, answer);
  gate.Reset();
  gate.Take("\x09", true, answer);
  EXPECT_EQ(answer, "\x50");
  EXPECT_EQ(TLanGate::AnswerOther("\x09x\x09"), "\x60\x60");
}

}  // namespace
