#pragma once
// Money and quantities of the API as fixed-point numbers: millionths in a 64-bit integer, so that
// sums and checks are exact and the script gets the number as the client wrote it.
#include <cstdint>
#include <optional>
#include <string>

namespace serve {

class TDecimal {
public:
  static constexpr std::int64_t kScale = 1000000;
  TDecimal() = default;
  static TDecimal FromMicros(std::int64_t parMicros) {
    TDecimal d;
    d.mMicros = parMicros;
    return d;
  }
  // The shortest decimal text that reads back as this double (what the client wrote, for every
  // number with fewer than 16 digits); empty when it has more than six decimals or is too large.
  static std::optional<TDecimal> FromDouble(double parValue);
  static std::optional<TDecimal> FromText(const std::string& parText);

  std::int64_t Micros() const { return mMicros; }
  bool IsZero() const { return mMicros == 0; }
  bool IsNegative() const { return mMicros < 0; }
  // Plain decimal text, "." as the mark, no trailing zeros: 1.85, 12, 0.125.
  std::string Text() const;
  // Rounded to cents, halves away from zero.
  std::int64_t Cents() const;
  // The product, rounded to cents.
  static std::int64_t ProductCents(TDecimal parA, TDecimal parB);

  friend bool operator==(TDecimal a, TDecimal b) { return a.mMicros == b.mMicros; }

private:
  std::int64_t mMicros = 0;
};

// Cents as a JSON-friendly double (12.5 for 1250).
double CentsToDouble(std::int64_t parCents);

}  // namespace serve
