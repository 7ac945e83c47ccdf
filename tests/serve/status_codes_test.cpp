// The service's codes come from what each family's status rows mean, whatever words the family's
// manual uses: one table of conditions per family, read through the family's own driver tables.
#include <gtest/gtest.h>

#include "app/serve/envelope.h"
#include "discovery/fp_manager.h"
#include "protocol/tremol_engine.h"

namespace {

using model::TFpDeviceType;
using serve::TMessage;

// Each row names one status bit of one family by the code string its status list uses, with the
// message type and code that bit must produce; info rows expect an empty code.
struct TCase {
  TFpDeviceType Family;
  const char* Bit;
  const char* Type;  // "" : the flag is never reported
  const char* Code;
};

// gtest prints a failing parameter through this, with the family shown as its enum's integer.
void PrintTo(const TCase& c, std::ostream* out) { *out << static_cast<int>(c.Family) << " bit " << c.Bit; }

// Each condition the family reports, as its manual places it.
const TCase kCases[] = {
    {TFpDeviceType::Daisy, "2.0", "error", "E301"},
    {TFpDeviceType::Daisy, "2.1", "warning", "W301"},
    {TFpDeviceType::Daisy, "2.4", "warning", "W301"},
    {TFpDeviceType::Daisy, "2.2", "info", ""},  // out of control tape: not marked as a fault
    {TFpDeviceType::Daisy, "0.4", "error", "E303"},
    {TFpDeviceType::Daisy, "4.4", "error", "E201"},
    {TFpDeviceType::Daisy, "5.0", "error", "E201"},
    {TFpDeviceType::Daisy, "4.3", "warning", "W201"},
    {TFpDeviceType::Daisy, "4.0", "error", "E202"},
    {TFpDeviceType::Daisy, "1.2", "error", "E104"},
    {TFpDeviceType::Daisy, "0.0", "error", "E401"},
    {TFpDeviceType::Daisy, "0.1", "error", "E402"},
    {TFpDeviceType::Daisy, "1.1", "error", "E404"},
    {TFpDeviceType::Daisy, "0.2", "info", ""},
    {TFpDeviceType::Daisy, "1.0", "info", ""},
    {TFpDeviceType::Daisy, "2.3", "info", ""},
    {TFpDeviceType::Daisy, "3", "error", "E199"},
    {TFpDeviceType::Daisy, "1.4", "", ""},

    {TFpDeviceType::DatecsA, "2.0", "error", "E301"},
    {TFpDeviceType::DatecsA, "2.1", "warning", "W301"},
    {TFpDeviceType::DatecsA, "0.6", "info", ""},
    {TFpDeviceType::DatecsA, "0.4", "error", "E303"},
    {TFpDeviceType::DatecsA, "4.4", "error", "E201"},
    {TFpDeviceType::DatecsA, "4.3", "warning", "W201"},
    {TFpDeviceType::DatecsA, "4.0", "error", "E202"},
    {TFpDeviceType::DatecsA, "5.2", "error", "E202"},
    {TFpDeviceType::DatecsA, "5.0", "error", "E204"},
    {TFpDeviceType::DatecsA, "1.3", "error", "E102"},
    {TFpDeviceType::DatecsA, "1.2", "error", "E104"},
    {TFpDeviceType::DatecsA, "0.0", "error", "E401"},
    {TFpDeviceType::DatecsA, "0.1", "error", "E402"},
    {TFpDeviceType::DatecsA, "1.1", "error", "E404"},
    {TFpDeviceType::DatecsA, "2.4", "warning", "W202"},
    {TFpDeviceType::DatecsA, "2.6", "warning", "W202"},
    {TFpDeviceType::DatecsA, "2.2", "info", ""},

    {TFpDeviceType::DatecsB, "2.0", "error", "E301"},
    {TFpDeviceType::DatecsB, "4.4", "error", "E201"},
    {TFpDeviceType::DatecsB, "4.3", "warning", "W201"},
    {TFpDeviceType::DatecsB, "4.0", "error", "E202"},
    {TFpDeviceType::DatecsB, "0.0", "error", "E401"},
    {TFpDeviceType::DatecsB, "0.1", "error", "E402"},
    {TFpDeviceType::DatecsB, "1.1", "error", "E404"},
    {TFpDeviceType::DatecsB, "2.4", "warning", "W202"},

    {TFpDeviceType::DatecsC, "2.0", "error", "E301"},
    {TFpDeviceType::DatecsC, "2.1", "warning", "W301"},
    {TFpDeviceType::DatecsC, "0.6", "error", "E302"},
    {TFpDeviceType::DatecsC, "4.4", "error", "E201"},
    {TFpDeviceType::DatecsC, "4.3", "warning", "W201"},
    {TFpDeviceType::DatecsC, "4.0", "error", "E202"},
    {TFpDeviceType::DatecsC, "4.6", "error", "E205"},
    {TFpDeviceType::DatecsC, "0.0", "error", "E401"},
    {TFpDeviceType::DatecsC, "0.1", "error", "E402"},
    {TFpDeviceType::DatecsC, "1.1", "error", "E404"},

    {TFpDeviceType::Eltrade, "2.0", "error", "E301"},
    {TFpDeviceType::Eltrade, "2.1", "warning", "W301"},
    {TFpDeviceType::Eltrade, "0.4", "error", "E303"},
    {TFpDeviceType::Eltrade, "4.4", "error", "E201"},
    {TFpDeviceType::Eltrade, "4.3", "warning", "W201"},
    {TFpDeviceType::Eltrade, "4.0", "error", "E202"},
    {TFpDeviceType::Eltrade, "5.0", "error", "E204"},
    {TFpDeviceType::Eltrade, "1.4", "error", "E105"},
    {TFpDeviceType::Eltrade, "1.3", "error", "E102"},
    {TFpDeviceType::Eltrade, "1.2", "error", "E104"},
    {TFpDeviceType::Eltrade, "0.0", "error", "E401"},
    {TFpDeviceType::Eltrade, "0.1", "error", "E402"},
    {TFpDeviceType::Eltrade, "1.1", "error", "E404"},
    {TFpDeviceType::Eltrade, "0.5", "error", "E199"},
    {TFpDeviceType::Eltrade, "0.7", "", ""},
    {TFpDeviceType::Eltrade, "2.6", "", ""},
};

class StatusCodes : public ::testing::TestWithParam<TCase> {};

// Finds the named bit in the family's own status list and runs it alone through FlagMessages, so
// the code depends only on the bit's error mark, text and meaning.
TEST_P(StatusCodes, EachFlagIsCodedByWhatItMeans) {
  const TCase& c = GetParam();
  const auto fp = discovery::TFpManagerBasic::CreateFp(c.Family, support::TContext::Plain());
  ASSERT_NE(fp, nullptr);
  const model::TFPStatusList& list = fp->StatusList();
  const model::TFPStatusBit* bit = nullptr;
  // A linear scan; if two entries shared a code, the last one would be the one tested.
  for (std::size_t i = 0; i < list.Count(); ++i)
    if (list.At(i).Code == c.Bit) bit = &list.At(i);
  // A row naming a bit the family's list lacks fails here instead of passing with no check.
  ASSERT_NE(bit, nullptr);
  const std::vector<TMessage> messages = serve::FlagMessages({{bit->IsForError, bit->Text, bit->Meaning}});
  // An empty type means the flag yields no message at all, as opposed to an info message.
  if (!*c.Type) {
    EXPECT_TRUE(messages.empty());
    return;
  }
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Type, c.Type);
  EXPECT_EQ(messages[0].Code, c.Code);
  // The message keeps the driver table's text unchanged, so only the code and type come from the
  // meaning.
  EXPECT_EQ(messages[0].Text, bit->Text);
}

// No name generator is given, so gtest numbers the instances and PrintTo names the family and bit
// in failures.
INSTANTIATE_TEST_SUITE_P(FramedFamilies, StatusCodes, ::testing::ValuesIn(kCases));

// A request refused for a condition the status flags name is said once, with the flag's code; a
// refusal the flags do not explain keeps its own error.
TEST(StatusCodes, ARefusalThatRepeatsAFlagIsSaidOnce) {
  const serve::TStatusFlag paperOut{true, "(2.0*) Няма хартия", model::TStatusMeaning::PaperOut};
  serve::TDeviceOutcome outcome;
  outcome.Kind = serve::TOutcomeKind::Refused;
  outcome.Flags = {paperOut};
  // Spaces and CRLF pairs are added around the flag's text; once trimmed it still matches the
  // flag, so the refusal adds nothing past the E301 message.
  outcome.Text = " " + paperOut.Text + " \r\n\r\n";  // as the framed families' status texts come
  std::vector<TMessage> messages = serve::OutcomeMessages(outcome);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Code, "E301");
  // A refusal text that matches no flag is kept as a second message, coded E199 and carrying the
  // text verbatim.
  outcome.Text = "Syntax error in the sale";
  messages = serve::OutcomeMessages(outcome);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].Code, "E199");
  EXPECT_EQ(messages[1].Text, outcome.Text);

  // Two flags refused the command (a second duplicate on Eltrade): their texts come one per line.
  const serve::TStatusFlag general{true, "(0.5) Обща грешка", model::TStatusMeaning::None};
  const serve::TStatusFlag notAllowed{true, "(1.1) # Командата не е позволена",
                                      model::TStatusMeaning::CommandNotAllowed};
  outcome.Flags = {general, notAllowed};
  // Each flag's text sits on its own padded line; both match a flag, so the general flag (meaning
  // None, hence E199) and the not-allowed flag (E404) give two messages.
  outcome.Text = " " + general.Text + " \r\n\r\n " + notAllowed.Text + " \r\n\r\n";
  messages = serve::OutcomeMessages(outcome);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Code, "E199");
  EXPECT_EQ(messages[1].Code, "E404");
  // Any text left over after the flags' lines adds a third message.
  outcome.Text += "and something more";
  EXPECT_EQ(serve::OutcomeMessages(outcome).size(), 3u);
}

// A Tremol acknowledgement names one condition in two characters (device state, outcome): the
// refusal is coded by it, the outcome character first.
TEST(StatusCodes, TremolRefusalsAreCodedByTheirStatusCharacters) {
  // The reference cast throws std::bad_cast if the factory returned something other than the
  // Tremol engine, which fails the test.
  const auto fp = discovery::TFpManagerBasic::CreateFp(TFpDeviceType::Tremol, support::TContext::Plain());
  auto& tremol = dynamic_cast<protocol::TFpTremolEngine&>(*fp);
  const struct {
    char State, Outcome;
    const char* Code;
  } cases[] = {
      {'1', '0', "E301"}, {'2', '0', "E403"}, {'3', '0', "E103"}, {'8', '0', "E299"}, {'9', '0', "E408"},
      {'<', '0', "E304"}, {'=', '0', "E305"}, {'>', '0', "E206"}, {'?', '0', "E405"}, {'0', '1', "E402"},
      {'0', '2', "E404"}, {'0', '4', "E401"}, {'0', '5', "E403"}, {'4', '4', "E401"}, {'4', '0', "E199"},
      {'0', '6', "E199"},
  };
  for (const auto& c : cases) {
    model::TFpResult result;
    // DecodeAnswerStatus fills the result's error text and meaning; the outcome is then coded from
    // RefusalMeaning and has no flag list.
    tremol.DecodeAnswerStatus(static_cast<std::uint8_t>(c.State), static_cast<std::uint8_t>(c.Outcome), result);
    serve::TDeviceOutcome outcome;
    outcome.Kind = serve::TOutcomeKind::Refused;
    outcome.Text = result.StatusErrors;
    outcome.RefusalMeaning = result.StatusMeaning;
    const std::vector<TMessage> messages = serve::OutcomeMessages(outcome);
    // Streaming both characters names the failing pair, since one loop covers every case.
    ASSERT_EQ(messages.size(), 1u) << c.State << c.Outcome;
    EXPECT_EQ(messages[0].Code, c.Code) << c.State << c.Outcome;
    EXPECT_EQ(messages[0].Text, result.StatusErrors);
  }
}

}  // namespace
