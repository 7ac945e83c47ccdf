/*
 * Checks the text helpers: UTF-8 measured and cut by characters, UTF-16 conversion and validation,
 * trimming, ASCII-only case folding, natural ordering, line splitting and strict integer parsing.
 */
#include "model/text.h"

#include <gtest/gtest.h>

namespace model {
namespace {

// Padding to fewer characters than the text holds cuts it, so "Бон №1" padded to 2 becomes "Бо".
TEST(Text, CountsCutsAndPadsByCharacters) {
  const std::string s = "Бон №1";  // Cyrillic and the numero sign take several bytes each
  EXPECT_EQ(Utf8Length(s), 6u);
  EXPECT_EQ(Utf8Left(s, 3), "Бон");
  EXPECT_EQ(Utf8Left(s, 50), s);
  EXPECT_EQ(Utf8PadRight(s, 8), "Бон №1  ");
  EXPECT_EQ(Utf8PadRight(s, 2), "Бо");
  EXPECT_EQ(Utf8PadRight("", 0), "");
}

// Malformed input turns into U+FFFD: a lone high surrogate gives one replacement, written as EF BF
// BD, and an overlong two-byte form gives one per byte.
TEST(Text, Utf16RoundTripIncludingSurrogatePairs) {
  const std::string s = "aЖ€\xF0\x9F\x98\x80";  // U+1F600 needs a surrogate pair
  const std::u16string u = Utf8ToUtf16(s);
  EXPECT_EQ(u, (std::u16string{u'a', u'Ж', u'€', 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(u), s);
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");  // lone surrogate
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), (std::u16string{0xFFFD, 0xFFFD}));   // overlong form
}

// The replacement character itself is valid; an encoded surrogate, a cut sequence or a single-byte
// codepage text is not.
TEST(Text, ValidUtf8) {
  EXPECT_TRUE(IsValidUtf8("ComPort=COM3\r\nИме=Каса"));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD"));
  EXPECT_FALSE(IsValidUtf8("\xCA\xE0\xF1\xE0"));  // "Каса" in Windows-1251
  EXPECT_FALSE(IsValidUtf8("\xD0"));              // cut in the middle of a character
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // encoded surrogate
}

// Blanks and control characters go from both ends only; inner spaces stay.
TEST(Text, TrimRemovesBlanksAndControlsOnly) {
  EXPECT_EQ(Trim(" \t\r\n Грешка 12 \r\n"), "Грешка 12");
  EXPECT_EQ(Trim("\x01\x1F"), "");
  EXPECT_EQ(Trim("a b"), "a b");
}

// Only A–Z fold, and the texts must match in length too.
TEST(Text, AsciiCaseFolding) {
  EXPECT_TRUE(IEquals("ComPort_KASSA1", "comport_kassa1"));
  EXPECT_FALSE(IEquals("ComPort", "ComPort "));
  EXPECT_FALSE(IEquals("Ж", "ж"));  // only ASCII letters fold
  EXPECT_EQ(AsciiLower("KASSA-1Ж"), "kassa-1Ж");
  EXPECT_TRUE(StartsWith("DeviceAuto_x", "DeviceAuto"));
  EXPECT_FALSE(StartsWith("Dev", "DeviceAuto"));
}

// Script and settings lines: CR LF, LF and a lone CR each end a line; text stays exactly as written.
TEST(Text, NaturalOrder) {
  // Digit runs compare by value (COM2 < COM10 < COM100), even runs too long for any integer,
  // letters compare without case, a shorter text goes first and digits sort before letters.
  const std::vector<std::string> sorted = {"",      "/dev/pts/9", "/dev/pts/99999999999999999999999", "com",
                                           "COM1",  "com01x",     "COM2",   "COM10", "COM10a", "COM100", "comA"};
  // Every pair is checked both ways, so the order is strict: no entry is less than itself.
  for (std::size_t i = 0; i < sorted.size(); ++i)
    for (std::size_t j = 0; j < sorted.size(); ++j)
      EXPECT_EQ(model::NaturalLess(sorted[i], sorted[j]), i < j) << sorted[i] << " < " << sorted[j];
  // Neither text is less than the other: leading zeros and case are both ignored, so the two tie.
  EXPECT_FALSE(model::NaturalLess("COM02", "com2"));
  EXPECT_FALSE(model::NaturalLess("com2", "COM02"));
}

TEST(Text, SplitLines) {
  // A final terminator adds no empty line, but " x \r\r\n" gives " x " and an empty line, because
  // the first CR ends a line on its own.
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitLines(" x \r\r\n"), (std::vector<std::string>{" x ", ""}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(Text, Utf16BytesWithADanglingByte) {
  // With false the first byte of each pair is the low one, with true the high one; the odd byte
  // left over at the end is dropped.
  EXPECT_EQ(Utf16BytesToUtf8(std::string("\x1F\x04\x41\x00\x42", 5), false), "ПA");
  EXPECT_EQ(Utf16BytesToUtf8(std::string("\x04\x1F\x00\x41", 4), true), "ПA");
}

TEST(Text, IntegersAreSignAndDigitsOnly) {
  // Only an optional sign and decimal digits are accepted, leading zeros included; blanks,
  // fractions, hex and exponents are refused, and so is anything past the 64-bit maximum.
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"0", 0},   {"-12", -12}, {"+12", 12},  {"007", 7},  {"9223372036854775807", 9223372036854775807LL},
      {"", {}},   {"+", {}},    {"-", {}},    {"+-1", {}}, {" 1", {}},
      {"1 ", {}}, {"1.0", {}},  {"0x10", {}}, {"1e3", {}}, {"9223372036854775808", {}},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseInteger(text), value) << text;
  // ParseInt keeps the 32-bit range, accepting -2147483648 and refusing 2147483648.
  EXPECT_EQ(ParseInt("2147483647"), 2147483647);
  EXPECT_EQ(ParseInt("2147483648"), std::nullopt);
  EXPECT_EQ(ParseInt("-2147483648"), -2147483648LL);
}

// Every empty piece is kept, even a trailing one, and the separator may be several characters
// long.
TEST(Text, SplitAllKeepsEmptyParts) {
  const struct {
    const char* text;
    const char* sep;
    std::vector<std::string> parts;
  } cases[] = {
      {"a;;b;", ";", {"a", "", "b", ""}},
      {"", ";", {""}},
      {"a<>b", "<>", {"a", "b"}},
      {"abc", ",", {"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitAll(c.text, c.sep), c.parts) << c.text;
}

}  // namespace
}  // namespace model
