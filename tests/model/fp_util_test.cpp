/*
 * Checks the bit helpers, the decimal separator repair, bounded string splitting and the text of
 * the list index error.
 */
#include "model/fp_util.h"

#include <gtest/gtest.h>

#include <string>

#include "model/errors.h"

namespace model {
namespace {

// Bit 8 of a byte reads as unset instead of failing; the binary text is always eight digits with
// the highest bit first.
TEST(FpUtil, Bits) {
  EXPECT_TRUE(TFpUtil::BitIsSet(0x80, 7));
  EXPECT_FALSE(TFpUtil::BitIsSet(0x80, 0));
  EXPECT_TRUE(TFpUtil::BitIsSet(0x01, 0));
  EXPECT_FALSE(TFpUtil::BitIsSet(0xFF, 8));
  EXPECT_EQ(TFpUtil::ByteToBinaryString(0xA0), "10100000");
  EXPECT_EQ(TFpUtil::ByteToBinaryString(0), "00000000");
  EXPECT_EQ(TFpUtil::ByteToBinaryString(255), "11111111");
}

// Every comma becomes a dot, so a thousands dot stays and the result holds two dots.
TEST(FpUtil, MendDecimalSeparator) {
  EXPECT_EQ(TFpUtil::MendDecimalSeparator("12,50"), "12.50");
  EXPECT_EQ(TFpUtil::MendDecimalSeparator("12.50"), "12.50");
  EXPECT_EQ(TFpUtil::MendDecimalSeparator("1.234,50"), "1.234.50");
}

// A part count caps the pieces, and the last piece keeps the rest, separators included; an empty
// text gives one empty piece and an empty separator leaves the text whole.
TEST(FpUtil, SplitString) {
  const struct {
    const char* text;
    const char* sep;
    int parts;
    std::vector<std::string> expected;
  } cases[] = {
      {"a::b", ":", 5, {"a", "", "b"}},
      {"a:b:", ":", 5, {"a", "b", ""}},
      {"a:b:c", ":", 2, {"a", "b:c"}},
      {"a:b:c", ":", 1, {"a:b:c"}},
      {"", ":", 5, {""}},
      {"1:2:3:4:5:6:7", ":", 5, {"1", "2", "3", "4", "5:6:7"}},
      {"x<>y<>z", "<>", 3, {"x", "y", "z"}},
      {"a:b", "", 3, {"a:b"}},
  };
  // The list starts non-empty to show that SplitString appends to it rather than clearing it.
  for (const auto& c : cases) {
    std::vector<std::string> list{"kept"};
    TFpUtil::SplitString(c.text, c.sep, c.parts, list);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(list, expected) << c.text << " / " << c.parts;
  }
}

// The message carries the index in parentheses.
TEST(Errors, ListIndex) {
  try {
    ThrowListIndex(3);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
}

}  // namespace
}  // namespace model
