#pragma once
// Exact decimal numbers for money and quantities: up to 19 significant digits times a power of ten.
// Prices and amounts never pass through binary floating point, where 0.295 is 0.29499999... and a
// rounding to cents can fall on the wrong side.
#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace model {

enum class TRounding { HalfAwayFromZero, HalfEven };

class TDecimal {
public:
  static constexpr int kMaxDigits = 19;  // what a 64-bit coefficient holds

  TDecimal() = default;  // zero
  // Whole numbers convert implicitly; binary fractions never become money.
  template <std::integral T>
  requires(!std::same_as<T, bool>) constexpr TDecimal(T parWhole)  // NOLINT(google-explicit-constructor)
      : mNegative(parWhole < 0),
        mCoefficient(parWhole < 0 ? ~static_cast<std::uint64_t>(parWhole) + 1 : static_cast<std::uint64_t>(parWhole)) {}
  template <std::floating_point T>
  TDecimal(T) = delete;
  // parUnits / 10^parDecimals: FromUnits(150, 2) is 1.50.
  static TDecimal FromUnits(std::int64_t parUnits, int parDecimals);
  // [+|-]digits[.digits] with "." as the mark (at least one digit, no blanks, no exponent). Digits
  // beyond the 19th significant one are dropped, integer digits counting as zeros. Empty when the
  // text is no such number or its size is beyond any the drivers format (above 10^4932).
  static std::optional<TDecimal> Parse(std::string_view parText);

  bool IsZero() const { return mCoefficient == 0; }
  bool IsNegative() const { return mNegative && mCoefficient != 0; }
  TDecimal Abs() const;
  TDecimal Negated() const;
  TDecimal operator-() const { return Negated(); }
  // Digits after the decimal mark, trailing zeros not counted (0 for whole numbers).
  int Decimals() const;
  // Digits from the first non-zero one to the last non-zero one (0 for zero).
  int SignificantDigits() const;
  // Rounded to that many decimals.
  TDecimal Rounded(int parDecimals, TRounding parRounding) const;
  // The value in units of 10^-parDecimals, rounded; empty when it does not fit in 64 bits.
  std::optional<std::int64_t> Units(int parDecimals, TRounding parRounding = TRounding::HalfAwayFromZero) const;
  // The product, rounded to parDecimals; empty when it does not fit in 64 bits.
  static std::optional<std::int64_t> ProductUnits(const TDecimal& parA, const TDecimal& parB, int parDecimals);

  // Plain text, "." as the mark, no exponent, no trailing zeros: 1.85, 12, 0.125, -3.
  std::string Text() const;
  // Rounded half away from zero to exactly that many decimals, trailing zeros kept: 10.00, -0.50.
  std::string FixedText(int parDecimals) const;
  // The general form the devices take: at most 15 significant digits (ties to even), no trailing
  // zeros, an exponent for a value of 10^15 or more or below 10^-5: 2, 1.5, 0.00001, 1E-6,
  // 1.23456789012346E15.
  std::string GeneralText() const;

  friend bool operator==(const TDecimal& parA, const TDecimal& parB) { return Compare(parA, parB) == 0; }
  friend std::strong_ordering operator<=>(const TDecimal& parA, const TDecimal& parB) {
    return Compare(parA, parB) <=> 0;
  }

private:
  TDecimal(bool parNegative, std::uint64_t parCoefficient, int parExponent);
  static int Compare(const TDecimal& parA, const TDecimal& parB);
  // The coefficient's digits and the exponent of its last digit, trailing zeros dropped.
  std::string Digits(int& parExponent) const;

  bool mNegative = false;
  std::uint64_t mCoefficient = 0;  // below 10^19
  int mExponent = 0;               // value = ±coefficient × 10^exponent
};

namespace literals {
// 2.675_dec: the literal's own digits, exact.
TDecimal operator""_dec(const char* parText);
}  // namespace literals

}  // namespace model
