/*
 * Parses and formats exact decimal values. Wire texts become int64 counts of millionths, and money
 * becomes counts of hundredths. Every rounding goes through RoundDiv, half away from zero, on
 * 128-bit intermediates so that products of two millionth values cannot overflow. FixedPoint
 * prints a scaled integer back with a fixed number of decimals.
 */
#include "emulator/emu_numbers.h"

#include <cstdlib>

namespace emulator {

namespace {

constexpr TMicro kLimit = 1000000000LL * kMicroPerUnit;

// Rounds numerator / denominator half away from zero; denominator > 0.
std::int64_t RoundDiv(__int128 numerator, __int128 denominator) {
  __int128 quotient = numerator / denominator;
  __int128 remainder = numerator % denominator;
  if (remainder < 0) remainder = -remainder;
  if (remainder * 2 >= denominator) quotient += numerator < 0 ? -1 : 1;
  return static_cast<std::int64_t>(quotient);
}

std::string FixedPoint(std::int64_t value, int decimals) {
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  std::int64_t magnitude = value < 0 ? -value : value;
  std::string fraction = std::to_string(magnitude % scale);
  // Pads the fraction with leading zeros: 7 with 2 decimals becomes "0.07", and -7 becomes
  // "-0.07".
  fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
  return (value < 0 ? "-" : "") + std::to_string(magnitude / scale) + "." + fraction;
}

}  // namespace

std::optional<TMicro> ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  TMicro whole = 0;
  int wholeDigits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    whole = whole * 10 + (text[i++] - '0');
    // More than ten whole digits are rejected before whole can grow large.
    if (++wholeDigits > 10) return std::nullopt;
  }
  TMicro fraction = 0;
  int fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (++fractionDigits > 6) return std::nullopt;
      fraction = fraction * 10 + (text[i++] - '0');
    }
  }
  // Trailing characters fail, and so do a bare sign or a lone "."; "+3." passes as 3.
  if (i != text.size() || wholeDigits + fractionDigits == 0) return std::nullopt;
  for (int d = fractionDigits; d < 6; ++d) fraction *= 10;
  TMicro value = whole * kMicroPerUnit + fraction;
  // kLimit is a billion units in millionths; the check runs before the sign, so the bound holds
  // both ways.
  if (value > kLimit) return std::nullopt;
  return negative ? -value : value;
}

TCents LineAmount(TMicro price, TMicro quantity) {
  // The product is in millionths squared, and dividing by 10^10 gives hundredths: 1.5 times 2 is
  // 3×10^12 / 10^10 = 300, that is 3.00.
  return RoundDiv(static_cast<__int128>(price) * quantity, static_cast<__int128>(kMicroPerUnit) * 10000);
}

TCents MicroToCents(TMicro value) { return RoundDiv(value, 10000); }

TCents PercentOf(TCents amount, TMicro percent) {
  return RoundDiv(static_cast<__int128>(amount) * percent, static_cast<__int128>(kMicroPerUnit) * 100);
}

std::string FormatMoney(TCents cents) { return FixedPoint(cents, 2); }

// Rounds millionths to thousandths before printing three decimals: 125000 gives "0.125".
std::string FormatQuantity(TMicro quantity) { return FixedPoint(RoundDiv(quantity, 1000), 3); }

}  // namespace emulator
