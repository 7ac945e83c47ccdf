/*
 * Implements TDecimal, a sign, an unsigned 64-bit coefficient and a power-of-ten exponent, with
 * parsing, rounding, integer units and text. ScaleTo does every change of scale: it multiplies or
 * divides by powers of ten in 128-bit arithmetic and rounds half up or half to even. Signed then
 * bounds that result to int64. Digits strips trailing zeros to give a normal form, and Decimals,
 * SignificantDigits, Text, GeneralText and Compare build on it, so 1.50 and 1.5 count, print and
 * compare alike.
 */
#include "model/decimal.h"

#include <limits>
#include <stdexcept>

namespace model {

namespace {

using TWide = unsigned __int128;

// The drivers' numbers always went through a type whose range ends near 10^4932, where a number
// was refused, and whose smallest step was taken for zero below 10^-4932; nothing beyond can be a price.
constexpr int kMaxAdjustedExponent = 4931;
constexpr int kMinExponent = -4932;
// GeneralText keeps at most this many significant digits.
constexpr int kGeneralDigits = 15;

TWide Pow10(int parPower) {
  TWide value = 1;
  // ScaleTo calls this only with powers up to 38, and 10^38 fits in 128 bits.
  for (int i = 0; i < parPower; ++i) value *= 10;
  return value;
}

// parValue × 10^parExponent in units of 10^-parDecimals, rounded; empty when above 64 bits.
std::optional<std::uint64_t> ScaleTo(TWide parValue, int parExponent, int parDecimals, bool parHalfEven) {
  // This is the number of digits to remove. For 12.345 (12345 × 10^-3) at 2 decimals, drop is 1
  // and the divisor is 10, giving quotient 1234. Twice the remainder is 10, a tie, so half-even
  // keeps 1234 (even) while half-up gives 1235.
  const int drop = -parExponent - parDecimals;
  if (drop <= 0) {
    for (int i = 0; i < -drop; ++i) {
      // The check runs before each multiplication, so a value of at most 2^64 - 1 times ten stays
      // within 128 bits.
      if (parValue > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
      parValue *= 10;
    }
    if (parValue > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    return static_cast<std::uint64_t>(parValue);
  }
  if (drop > 38) return 0;  // below half a unit: the coefficients have at most 38 digits
  const TWide divisor = Pow10(drop);
  TWide quotient = parValue / divisor;
  const TWide twice = (parValue % divisor) * 2;  // below 2 × 10^38, within 128 bits
  // Rounding acts on the magnitude, so for a negative value half-up means away from zero.
  if (twice > divisor || (twice == divisor && (!parHalfEven || quotient % 2 == 1))) ++quotient;
  if (quotient > std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  return static_cast<std::uint64_t>(quotient);
}

std::optional<std::int64_t> Signed(std::optional<std::uint64_t> parMagnitude, bool parNegative) {
  // Magnitudes above INT64_MAX are refused, so -2^63 is out of range too.
  if (!parMagnitude || *parMagnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  const auto value = static_cast<std::int64_t>(*parMagnitude);
  return parNegative ? -value : value;
}

}  // namespace

TDecimal::TDecimal(bool parNegative, std::uint64_t parCoefficient, int parExponent)
    : mNegative(parNegative && parCoefficient != 0), mCoefficient(parCoefficient), mExponent(parExponent) {}

TDecimal TDecimal::FromUnits(std::int64_t parUnits, int parDecimals) {
  TDecimal value(parUnits);
  // parUnits counts steps of 10^-parDecimals: 1234 with 2 decimals is 12.34.
  value.mExponent = -parDecimals;
  return value;
}

// Accepts an optional sign, then digits with at most one point, with no blanks or exponent; text
// with no digit at all fails. Leading zeros are not significant. Past kMaxDigits significant
// digits, fraction digits are dropped unrounded and integer digits only raise the exponent. For
// example, 0.050 gives coefficient 50 and exponent -3.
std::optional<TDecimal> TDecimal::Parse(std::string_view parText) {
  std::size_t i = 0;
  bool negative = false;
  if (i < parText.size() && (parText[i] == '+' || parText[i] == '-')) negative = parText[i++] == '-';
  std::uint64_t coefficient = 0;
  int significant = 0;
  long long exponent = 0;
  bool point = false, digits = false;
  for (; i < parText.size(); ++i) {
    const char c = parText[i];
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits = true;
    if (significant < kMaxDigits) {
      coefficient = coefficient * 10 + static_cast<std::uint64_t>(c - '0');
      if (coefficient != 0) ++significant;
      if (point) --exponent;
    } else if (!point) {
      ++exponent;  // an integer digit beyond the precision kept
    }
    // The check runs inside the loop, so a long run of integer digits fails as soon as it passes
    // the limit.
    if (exponent > kMaxAdjustedExponent) return std::nullopt;
  }
  if (!digits) return std::nullopt;
  // All-zero text such as -0.00 reads as plain zero, as does a value whose last digit lies below
  // 10^kMinExponent.
  if (coefficient == 0 || exponent < kMinExponent) return TDecimal(negative, 0, 0);
  const TDecimal value(negative, coefficient, static_cast<int>(exponent));
  int last = 0;
  const std::string all = value.Digits(last);
  if (static_cast<long long>(all.size()) - 1 + last > kMaxAdjustedExponent) return std::nullopt;
  return value;
}

TDecimal TDecimal::Abs() const { return TDecimal(false, mCoefficient, mExponent); }

TDecimal TDecimal::Negated() const { return TDecimal(!mNegative, mCoefficient, mExponent); }

std::string TDecimal::Digits(int& parExponent) const {
  std::string digits = std::to_string(mCoefficient);
  parExponent = mExponent;
  // Stripping stops at one digit, so zero stays "0". For example, 50 × 10^-3 gives "5" with
  // exponent -2.
  while (digits.size() > 1 && digits.back() == '0') {
    digits.pop_back();
    ++parExponent;
  }
  return digits;
}

int TDecimal::Decimals() const {
  if (IsZero()) return 0;
  int exponent = 0;
  Digits(exponent);
  // For example, 0.050 has 1 decimal and 1200 has 0.
  return exponent < 0 ? -exponent : 0;
}

int TDecimal::SignificantDigits() const {
  if (IsZero()) return 0;
  int exponent = 0;
  return static_cast<int>(Digits(exponent).size());
}

TDecimal TDecimal::Rounded(int parDecimals, TRounding parRounding) const {
  // The value is returned unchanged when its stored exponent, trailing zeros included, already
  // allows no more than parDecimals decimals.
  if (-mExponent <= parDecimals) return *this;
  // Fewer digits than before: the coefficient only shrinks, so it fits.
  const auto units = ScaleTo(mCoefficient, mExponent, parDecimals, parRounding == TRounding::HalfEven);
  // A result that rounds to zero loses its sign in the constructor.
  return TDecimal(mNegative, units.value_or(0), -parDecimals);
}

std::optional<std::int64_t> TDecimal::Units(int parDecimals, TRounding parRounding) const {
  if (IsZero()) return 0;
  // For example, 12.345 at 2 decimals gives 1234 with HalfEven and 1235 otherwise; the result is
  // empty when the units do not fit int64.
  return Signed(ScaleTo(mCoefficient, mExponent, parDecimals, parRounding == TRounding::HalfEven), IsNegative());
}

std::optional<std::int64_t> TDecimal::ProductUnits(const TDecimal& parA, const TDecimal& parB, int parDecimals) {
  if (parA.IsZero() || parB.IsZero()) return 0;
  // The product is exact and is rounded once, half up. For example, 1.25 × 0.5 at 2 decimals is
  // 625 at 10^-3; dropping one digit hits a tie, so it gives 63, i.e. 0.63.
  const TWide product = static_cast<TWide>(parA.mCoefficient) * parB.mCoefficient;
  return Signed(ScaleTo(product, parA.mExponent + parB.mExponent, parDecimals, false),
                parA.IsNegative() != parB.IsNegative());
}

std::string TDecimal::Text() const {
  if (IsZero()) return "0";
  int exponent = 0;
  std::string digits = Digits(exponent);
  // Plain notation never uses an exponent: 12 × 10^2 prints 1200, and 5 × 10^-2 is padded to 005
  // before the point goes in, giving 0.05.
  if (exponent >= 0) {
    digits.append(static_cast<std::size_t>(exponent), '0');
  } else {
    const auto decimals = static_cast<std::size_t>(-exponent);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    digits.insert(digits.size() - decimals, ".");
  }
  return (IsNegative() ? "-" : "") + digits;
}

std::string TDecimal::GeneralText() const {
  if (IsZero()) return "0";
  int last = 0;
  std::string digits = Digits(last);
  if (digits.size() > kGeneralDigits) {
    const std::size_t cut = digits.size() - kGeneralDigits;
    // Rounds half to even at the last kept place. For example, 1234567890123456789 keeps
    // 123456789012346 with last = 4.
    const auto kept = ScaleTo(mCoefficient, mExponent, -(last + static_cast<int>(cut)), true);
    digits = std::to_string(*kept);  // 15 digits, or 16 when the rounding carried into a new one
    last += static_cast<int>(cut);
    while (digits.size() > 1 && digits.back() == '0') {
      digits.pop_back();
      ++last;
    }
  }
  const int first = static_cast<int>(digits.size()) - 1 + last;  // the exponent of the first digit
  std::string out = IsNegative() ? "-" : "";
  // Scientific form applies when the first digit is at 10^15 or above, or below 10^-5. The example
  // above prints as 1.23456789012346E18, 0.00001 stays plain, and 0.000001 becomes 1E-6.
  if (first >= kGeneralDigits || first < -5) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out.append("E").append(std::to_string(first));
  } else if (first < 0) {
    out.append("0.").append(static_cast<std::size_t>(-first - 1), '0').append(digits);
  } else {
    const auto whole = static_cast<std::size_t>(first) + 1;
    if (digits.size() <= whole)
      out.append(digits).append(whole - digits.size(), '0');
    else
      out.append(digits, 0, whole).append(".").append(digits, whole);
  }
  return out;
}

int TDecimal::Compare(const TDecimal& parA, const TDecimal& parB) {
  const int signA = parA.IsZero() ? 0 : parA.mNegative ? -1 : 1;
  const int signB = parB.IsZero() ? 0 : parB.mNegative ? -1 : 1;
  // Differing signs decide at once, and two zeros compare equal.
  if (signA != signB || signA == 0) return signA < signB ? -1 : signA > signB ? 1 : 0;
  int lastA = 0, lastB = 0;
  const std::string digitsA = parA.Digits(lastA), digitsB = parB.Digits(lastB);
  const int firstA = static_cast<int>(digitsA.size()) - 1 + lastA;
  const int firstB = static_cast<int>(digitsB.size()) - 1 + lastB;
  // With equal leading exponents, the digit strings without trailing zeros compare as text: 12
  // against 125 means 1.2 < 1.25.
  int magnitude = firstA != firstB ? (firstA < firstB ? -1 : 1) : digitsA.compare(digitsB);
  magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
  // For two negatives the larger magnitude is the smaller value, which is why the result is
  // multiplied by the sign.
  return signA * magnitude;
}

namespace literals {
// A raw literal operator gets the literal as it is spelled, so 12.34_dec is exact, while 1e3_dec
// throws because Parse takes no exponent.
TDecimal operator""_dec(const char* parText) {
  const std::optional<TDecimal> value = TDecimal::Parse(parText);
  if (!value) throw std::invalid_argument(std::string("not a decimal literal: ") + parText);
  return *value;
}
}  // namespace literals

}  // namespace model
