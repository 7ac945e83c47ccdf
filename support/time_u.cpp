/*
 * Turns the devices' clock text, and the time an injected clock reports, into date-time values.
 * ParseFpDateTime splits the text with FpTokens, reads each field with ReadInt and lets
 * TryEncodeDateTime judge the date, returning 0 on any failure.
 */
#include "support/time_u.h"

#include <vector>

#include "model/errors.h"
#include "model/text.h"
#include "platform/clock.h"

namespace support {

namespace {

// Plain decimal digits only, so "09.1" or " 9" do not read as numbers.
bool ReadInt(std::string_view text, int& out) {
  // At most nine digits, so an accepted text stays below 1,000,000,000 and fits an int; a sign, a
  // point or a blank is refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
  out = *model::ParseInt(text);
  return true;
}

bool IsFpSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == ':' || c == '\r' || c == '\n'; }

// Quotes open a stretch closed by the same quote in which separators do not split; the quotes stay.
std::vector<std::string> FpTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  char quote = 0;
  for (char c : text) {
    if (quote) {
      token += c;
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      token += c;
      quote = c;
    } else if (IsFpSeparator(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

}  // namespace

model::TDateTime ParseFpDateTime(const std::string& text) {
  const std::vector<std::string> tokens = FpTokens(text);
  // Day, month, year, hour and minute are required, a sixth token is read as seconds and any later
  // ones are ignored.
  if (tokens.size() < 5) return 0;
  std::string year = tokens[2];
  // A two-character year becomes 20xx, so "24" reads as 2024.
  if (model::Utf8Length(year) == 2) year = "20" + year;
  model::TDateTimeParts p;
  p.Millisecond = 0;
  p.Second = 0;
  if (!ReadInt(year, p.Year) || !ReadInt(tokens[1], p.Month) || !ReadInt(tokens[0], p.Day) ||
      !ReadInt(tokens[3], p.Hour) || !ReadInt(tokens[4], p.Minute) ||
      (tokens.size() >= 6 && !ReadInt(tokens[5], p.Second)))
    return 0;
  model::TDateTime value = 0;
  return model::TryEncodeDateTime(p, value) ? value : 0;
}

model::TDateTime Now(const platform::IClock& parClock) {
  const platform::TLocalTime t = parClock.LocalNow();
  model::TDateTime value = 0;
  model::TryEncodeDateTime({t.Year, t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Millisecond}, value);
  return value;
}

}  // namespace support
