// One parser, three forms: what each accepts, what each refuses and with which message (the
// script forms' messages reach Return.txt).
#include "support/iso_date_time.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "model/errors.h"

namespace support {
namespace {

std::string Read(const char* parText, TIsoForm parForm) {
  const TIsoDateTime v = ParseIso8601(parText, parForm);
  std::string out = model::FormatIsoSeconds(model::EncodeDateTime(v.Parts));
  if (v.OffsetMinutes) out += " " + std::to_string(*v.OffsetMinutes);
  return out;
}

std::string Refusal(const char* parText, TIsoForm parForm) {
  try {
    ParseIso8601(parText, parForm);
  } catch (const model::EConvertError& e) {
    EXPECT_FALSE(TryParseIso8601(parText, parForm).has_value()) << parText;
    return e.what();
  }
  return "accepted";
}

struct TAccepted {
  const char* Text;
  const char* Read;  // the parts as written, then the offset in minutes when there is one
};

struct TRefused {
  const char* Text;
  const char* Message;
};

TEST(IsoDateTime, IsoFormAcceptsWhatClientsWrite) {
  const TAccepted cases[] = {
      {"2024-03-08", "2024-03-08 00:00:00"},
      {"2024-03-08T14:05", "2024-03-08 14:05:00"},
      {"2024-03-08t14:05:09", "2024-03-08 14:05:09"},
      {"2024-03-08 14:05:09.123", "2024-03-08 14:05:09"},
      {"2024-03-08T14:05:09,5", "2024-03-08 14:05:09"},
      {"2024-03-08T12:05:09.000Z", "2024-03-08 12:05:09 0"},
      {"2024-03-08T12:05z", "2024-03-08 12:05:00 0"},
      {"2024-03-08T12:05:09+05:00", "2024-03-08 12:05:09 300"},
      {"2024-03-08T23:30:00-0030", "2024-03-08 23:30:00 -30"},
      {"2024-03-08T23:30:00+02", "2024-03-08 23:30:00 120"},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.Text, TIsoForm::Iso), c.Read) << c.Text;
}

TEST(IsoDateTime, IsoFormRefusesEverythingElse) {
  const char* bad[] = {
      "2024/03/08",          "2024-3-8",           " 2024-03-08",         "2024-03-08 ",
      "2024-03-08T",         "2024-03-08Z",        "2024-03-08T14",       "2024-03-08T14:5",
      "2024-03-08T14:05:",   "2024-03-08T14:05:09.", "2024-03-08T14:05.1", "2024-03-08T14:05:09+5",
      "2024-03-08T14:05+24:00", "2024-03-08T14:05+02:60", "2024-03-08T14:05+02:", "2024-03-08T14:05Zx",
      "2024-02-30",          "2024-03-08T24:00",   "2024-03-08T14:05:60", "",
      "2024-03-08T14:05:09+0200x",
  };
  for (const char* text : bad) EXPECT_NE(Refusal(text, TIsoForm::Iso), "accepted") << text;
  EXPECT_EQ(Refusal("2024-03-08T14", TIsoForm::Iso), "'2024-03-08T14' is not an ISO 8601 date and time");
}

TEST(IsoDateTime, ScriptDateReadsFixedPositions) {
  const TAccepted cases[] = {
      {"2024-03-05", "2024-03-05 00:00:00"},
      {"2024-03-05 14:07", "2024-03-05 14:07:00"},
      {"2024/03/05T14:07:09", "2024-03-05 14:07:09"},  // the separators are not examined
      {"2024ж03ж05ж14ж07", "2024-03-05 14:07:00"},     // positions count characters, not bytes
      {"  2024-03-05 14:07:09\r\n", "2024-03-05 14:07:09"},
      {"\t2024-03-05 ", "2024-03-05 00:00:00"},
      {"2024-03-05 14:07:9", "2024-03-05 14:07:09"},
      {"2024-03-05 14:07:0009", "2024-03-05 14:07:09"},  // the second is read from up to four digits
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.Text, TIsoForm::ScriptDate), c.Read) << c.Text;
}

TEST(IsoDateTime, ScriptDateRefusalsNameTheTrimmedText) {
  const TRefused cases[] = {
      {" 2024-3-5 ", "'2024-3-5' is not a valid date and time"},
      {"2024-03-05 14:07:09.123", "'2024-03-05 14:07:09.123' is not a valid date and time"},
      {"2024-03-05T14:07:09Z", "'2024-03-05T14:07:09Z' is not a valid date and time"},
      {"2024-02-30", "'2024-02-30' is not a valid date and time"},
      {"2024-03-05 24:00", "'2024-03-05 24:00' is not a valid date and time"},
      {"", "'' is not a valid date and time"},
      {"2024-03-05 14:07:", "'2024-03-05 14:07:' is not a valid date and time"},
      {"abcd-03-05", "'abcd-03-05' is not a valid date and time"},
      {"2024-03-05 14:07:0912", "'2024-03-05 14:07:0912' is not a valid date and time"},
      {"2024-03-05 14-7-9", "'2024-03-05 14-7-9' is not a valid date and time"},
      {"2024-03-05 14:07:60", "'2024-03-05 14:07:60' is not a valid date and time"},
      {"2024-03-05 14:07:+9", "'2024-03-05 14:07:+9' is not a valid date and time"},
  };
  for (const auto& c : cases) EXPECT_EQ(Refusal(c.Text, TIsoForm::ScriptDate), c.Message) << c.Text;
  EXPECT_EQ(model::FormatIsoSeconds(ParseIsoDateTime(" 2024-03-05 14:07")), "2024-03-05 14:07:00");
}

TEST(IsoDateTime, ScriptClockReadsFixedPositionsAndNamesTheBadField) {
  const TAccepted accepted[] = {
      {"2024-03-05 14:07", "2024-03-05 14:07:00"},
      {"  2024-12-31 23:59:58 \r\n", "2024-12-31 23:59:58"},
      {"2024/03/05T14.07", "2024-03-05 14:07:00"},
      {"2024- 3- 5  4: 7", "2024-03-05 04:07:00"},       // a field may have leading blanks
      {"2024-+3-05 14:07:09xyz", "2024-03-05 14:07:09"},  // and a sign; after the second nothing is read
  };
  for (const auto& c : accepted) EXPECT_EQ(Read(c.Text, TIsoForm::ScriptClock), c.Read) << c.Text;
  const TRefused refused[] = {
      {"2024-03-05", "'' is not a valid integer value"},
      {"2024-03-05 14", "'' is not a valid integer value"},
      {"2024-0x-05 14:07", "'0x' is not a valid integer value"},
      {"24-03-05 14:07", "'24-0' is not a valid integer value"},
      {"2024-03-05 14:07:5x", "'5x' is not a valid integer value"},
      {"2024-02-30 10:00", "Invalid argument to date encode"},
      {"2024-03-05 25:00", "Invalid argument to date encode"},
  };
  for (const auto& c : refused) EXPECT_EQ(Refusal(c.Text, TIsoForm::ScriptClock), c.Message) << c.Text;
}

TEST(IsoDateTime, AnOffsetBecomesTheClocksLocalTime) {
  fakes::FakeClock sofia;
  sofia.UtcOffsetMinutes = 120;
  const std::pair<const char*, const char*> cases[] = {
      {"2024-03-08T12:05:09Z", "2024-03-08 14:05:09"},
      {"2024-12-31T22:15:00Z", "2025-01-01 00:15:00"},
      {"2024-03-01T00:30:00+05:00", "2024-02-29 21:30:00"},
      {"2024-03-08T12:05:09", "2024-03-08 12:05:09"},  // no offset: already local
  };
  for (const auto& [text, local] : cases) {
    const auto parts = LocalPartsOf(ParseIso8601(text, TIsoForm::Iso), sofia);
    ASSERT_TRUE(parts.has_value()) << text;
    EXPECT_EQ(model::FormatIsoSeconds(model::EncodeDateTime(*parts)), local) << text;
  }
}

}  // namespace
}  // namespace support
