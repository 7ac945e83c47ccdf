/*
 * Parses decimal text and doubles into millionths, prints them back, and rounds amounts and
 * products to cents with halves away from zero. FromDouble turns the double into text and passes
 * it to FromText, so both share the same limits: at most six decimals and a whole part no larger
 * than kMaxWhole.
 */
#include "app/serve/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace serve {

namespace {

constexpr std::int64_t kMaxWhole = 1000000000000LL;  // far beyond any till amount; keeps products in range

// Rounds half away from zero by adding half the divisor to the magnitude before truncating:
// 1005000 / 10000 gives 101, and -1005000 gives -101.
std::int64_t RoundDivide(__int128 parValue, std::int64_t parDivisor) {
  const __int128 half = parDivisor / 2;
  const __int128 q = parValue >= 0 ? (parValue + half) / parDivisor : -((-parValue + half) / parDivisor);
  return static_cast<std::int64_t>(q);
}

}  // namespace

std::optional<TDecimal> TDecimal::FromDouble(double parValue) {
  if (!std::isfinite(parValue)) return std::nullopt;
  char buffer[64];
  // Without a precision, fixed format writes the shortest digits that read back as the same
  // double; a value too long for the buffer fails and gives no result.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, parValue, std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  return FromText(std::string(buffer, end));
}

std::optional<TDecimal> TDecimal::FromText(const std::string& parText) {
  std::size_t i = 0;
  const bool negative = !parText.empty() && parText[0] == '-';
  if (negative) ++i;
  std::int64_t whole = 0, fraction = 0;
  int fractionDigits = 0;
  bool digits = false;
  for (; i < parText.size() && parText[i] >= '0' && parText[i] <= '9'; ++i, digits = true) {
    whole = whole * 10 + (parText[i] - '0');
    // Stopping above kMaxWhole keeps whole * kScale at most 10^18, within 64 bits.
    if (whole > kMaxWhole) return std::nullopt;
  }
  if (i < parText.size() && parText[i] == '.') {
    for (++i; i < parText.size() && parText[i] >= '0' && parText[i] <= '9'; ++i, digits = true) {
      if (++fractionDigits > 6) return std::nullopt;
      fraction = fraction * 10 + (parText[i] - '0');
    }
  }
  if (!digits || i != parText.size()) return std::nullopt;
  // Pads the fraction to six places: "0.125" has 3 digits, so 125 becomes 125000 micros.
  for (int k = fractionDigits; k < 6; ++k) fraction *= 10;
  const std::int64_t micros = whole * kScale + fraction;
  return FromMicros(negative ? -micros : micros);
}

std::string TDecimal::Text() const {
  const std::int64_t magnitude = std::llabs(mMicros);
  std::string text = (mMicros < 0 ? "-" : "") + std::to_string(magnitude / kScale);
  std::int64_t fraction = magnitude % kScale;
  if (fraction == 0) return text;
  std::string digits = std::to_string(fraction);
  digits.insert(0, 6 - digits.size(), '0');
  while (digits.back() == '0') digits.pop_back();
  return text + "." + digits;
}

std::int64_t TDecimal::Cents() const { return RoundDivide(mMicros, kScale / 100); }

std::int64_t TDecimal::ProductCents(TDecimal parA, TDecimal parB) {
  const __int128 product = static_cast<__int128>(parA.mMicros) * parB.mMicros;  // scale 10^12
  return RoundDivide(product, kScale * kScale / 100);
}

double CentsToDouble(std::int64_t parCents) { return static_cast<double>(parCents) / 100.0; }

}  // namespace serve
