// Exact decimals: reading, rounding and the texts the devices get.
#include "model/decimal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace model {
namespace {

using namespace model::literals;

TDecimal Read(const char* parText) {
  const std::optional<TDecimal> value = TDecimal::Parse(parText);
  if (!value) ADD_FAILURE() << "no decimal: " << parText;
  return value.value_or(TDecimal());
}

// What every family but Daisy sends for a price, a quantity or an amount.
const std::pair<const char*, const char*> kGeneralTexts[] = {
    {"2", "2"},
    {"1.5", "1.5"},
    {"0.1", "0.1"},
    {"-20", "-20"},
    {"1.15", "1.15"},
    {"0", "0"},
    {"-0", "0"},
    {"123456789012345", "123456789012345"},
    {"1234567890123456", "1.23456789012346E15"},
    {"0.00001", "0.00001"},
    {"0.000001", "1E-6"},
    {"-0.5", "-0.5"},
    {"100.10", "100.1"},
    {"0.005", "0.005"},
    {"1.255", "1.255"},
    {"999999.999", "999999.999"},
    {"-1.255", "-1.255"},
    {"9999999999999995", "1E16"},  // the 16th digit carries into a new one
    {"1.000000000000005", "1"},    // a tie at the 16th digit goes to the even 15th
    {"1.000000000000015", "1.00000000000002"},
    {"1.99999999999999999999", "2"},  // digits beyond the 19th are dropped first
    {"123456789012345678901234.5", "1.23456789012346E23"},
};

TEST(Decimal, GeneralText) {
  for (const auto& [text, general] : kGeneralTexts) EXPECT_EQ(Read(text).GeneralText(), general) << text;
}

// Daisy gets the price to cents and the quantity to thousandths, ties to the even neighbour.
// 0.295 and 0.0315 are ties that a binary fraction (0.29499999...) used to round down.
// The devices' modifier fields: exactly two decimals, ties away from zero.
TEST(Decimal, FixedText) {
  const std::pair<const char*, const char*> cases[] = {{"10", "10.00"},  {"-0.5", "-0.50"}, {"2.675", "2.68"},
                                                       {"-2.675", "-2.68"}, {"0.004", "0.00"}, {"99.999", "100.00"}};
  for (const auto& [text, fixed] : cases) EXPECT_EQ(Read(text).FixedText(2), fixed) << text;
}

TEST(Decimal, HalfEvenRounding) {
  const struct {
    const char* Text;
    int Decimals;
    const char* Rounded;
  } cases[] = {
      {"0.005", 2, "0"},
      {"0.015", 2, "0.02"},
      {"0.025", 2, "0.02"},
      {"0.295", 2, "0.3"},
      {"1.255", 2, "1.26"},
      {"1.245", 2, "1.24"},
      {"999999.995", 2, "1000000"},
      {"999999.999", 2, "1000000"},
      {"-1.255", 2, "-1.26"},
      {"-0.005", 2, "0"},
      {"-0.025", 2, "-0.02"},
      {"0.004", 2, "0"},
      {"1.5", 2, "1.5"},
      {"1.0005", 3, "1"},
      {"1.0015", 3, "1.002"},
      {"0.0315", 3, "0.032"},
      {"999999.999", 3, "999999.999"},
      {"2.0004", 3, "2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Read(c.Text).Rounded(c.Decimals, TRounding::HalfEven).GeneralText(), c.Rounded)
        << c.Text << " to " << c.Decimals;
}

TEST(Decimal, UnitsAndProducts) {
  EXPECT_EQ(Read("0.005").Units(2), 1);  // cents: halves away from zero
  EXPECT_EQ(Read("-0.005").Units(2), -1);
  EXPECT_EQ(Read("1.255").Units(2), 126);
  EXPECT_EQ(Read("0.025").Units(2, TRounding::HalfEven), 2);
  EXPECT_EQ(Read("12").Units(3), 12000);
  EXPECT_EQ(TDecimal::ProductUnits(0.333_dec, 1.5_dec, 2), 50);  // 0.4995
  EXPECT_EQ(TDecimal::ProductUnits(-3, 1.1_dec, 2), -330);
  EXPECT_EQ(TDecimal::ProductUnits(1000000000000, 1000000000000, 2), std::nullopt);
  EXPECT_EQ(Read("99999999999999999").Units(6), std::nullopt);
}

TEST(Decimal, ReadingAndComparing) {
  EXPECT_EQ(Read("1.50"), 1.5_dec);
  EXPECT_EQ(Read("-0"), TDecimal());
  EXPECT_FALSE(Read("-0").IsNegative());
  EXPECT_LT(Read("-2"), Read("-1.5"));
  EXPECT_LT(Read("0.99999"), 1);
  EXPECT_GT(Read("1000000000000.000001"), 1000000000000);
  EXPECT_EQ(Read("1.20").Decimals(), 1);
  EXPECT_EQ(Read("120").SignificantDigits(), 2);
  EXPECT_EQ(Read("1.99999999999999999999").Text(), "1.999999999999999999");
  EXPECT_EQ(Read("-0012.500").Text(), "-12.5");
  EXPECT_EQ(Read("0.000001").Text(), "0.000001");
  EXPECT_EQ(TDecimal::FromUnits(-150, 2).Text(), "-1.5");
  EXPECT_EQ(TDecimal(INT64_MIN).Text(), "-9223372036854775808");
  // Beyond the range any driver ever formatted: refused above, zero below.
  EXPECT_FALSE(TDecimal::Parse("1" + std::string(4932, '0')).has_value());
  EXPECT_TRUE(TDecimal::Parse("1" + std::string(4931, '0')).has_value());
  EXPECT_TRUE(Read(("0." + std::string(4933, '0') + "1").c_str()).IsZero());
  for (const char* text : {"", ".", "-", "+-1", "1,5", "1 000", " 1", "1e3", "inf", "0x10", "1-", "1..2"})
    EXPECT_FALSE(TDecimal::Parse(text).has_value()) << text;
}

// Puts back the LC_NUMERIC it found, also when an assertion fails.
class TNumericLocale {
public:
  TNumericLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    mSaved = old ? old : "C";
  }
  ~TNumericLocale() { std::setlocale(LC_NUMERIC, mSaved.c_str()); }
  TNumericLocale(const TNumericLocale&) = delete;
  TNumericLocale& operator=(const TNumericLocale&) = delete;
  bool Set(const char* name) { return std::setlocale(LC_NUMERIC, name) != nullptr; }

private:
  std::string mSaved;
};

// Prices and amounts go to the devices as these texts: a till whose C library formats with a
// decimal comma must still send "1.5". RUVEX_TEST_NUMERIC_LOCALE names the locale to use and makes
// its absence a failure (CI sets it); without it the test looks for one and skips when none exists.
TEST(Decimal, TextsIgnoreTheCLocale) {
  const char* required = std::getenv("RUVEX_TEST_NUMERIC_LOCALE");
  TNumericLocale locale;
  if (required && *required) {
    ASSERT_TRUE(locale.Set(required)) << "locale " << required << " is not installed";
  } else if (!locale.Set("bg_BG.UTF-8") && !locale.Set("de_DE.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // the locale does what the test relies on

  for (const auto& [text, general] : kGeneralTexts) EXPECT_EQ(Read(text).GeneralText(), general) << text;
  EXPECT_EQ(Read("1.5").Text(), "1.5");
  EXPECT_EQ(Read("1.5").Rounded(2, TRounding::HalfEven).GeneralText(), "1.5");
}

}  // namespace
}  // namespace model
