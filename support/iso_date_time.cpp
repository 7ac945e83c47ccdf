/*
 * Reads year-first date-time text in three forms with one parser. The text is cut into UTF-8
 * characters, and TReader walks year, month and day, then an optional time, seconds, fraction and
 * zone. Each step is checked strictly or loosely according to the form. Parse uses the form and
 * the character count to decide which optional parts to read, validates the parts together and
 * builds the form's error message. ParseIso8601 throws on failure, TryParseIso8601 returns none,
 * and LocalPartsOf turns an offset value into local parts through DaysFromCivil and the clock.
 */
#include "support/iso_date_time.h"

#include <vector>

#include "model/errors.h"
#include "model/text.h"

namespace support {

namespace {

// The text cut into characters, so fixed positions count characters, not bytes.
std::vector<std::string_view> Characters(std::string_view parText) {
  std::vector<std::string_view> chars;
  std::size_t i = 0;
  while (i < parText.size()) {
    // A lead byte takes with it each following byte of the form 10xxxxxx; a lone continuation byte
    // becomes a character of its own, together with any continuation bytes after it.
    std::size_t n = 1;
    while (i + n < parText.size() && (static_cast<unsigned char>(parText[i + n]) & 0xC0) == 0x80) ++n;
    chars.push_back(parText.substr(i, n));
    i += n;
  }
  return chars;
}

bool AllDigits(std::string_view parText) {
  return !parText.empty() && parText.find_first_not_of("0123456789") == std::string_view::npos;
}

// Walks the fields in order. The ISO form checks every character; the script forms read each field
// at its fixed position whatever stands between the fields.
class TReader {
 public:
  TReader(std::string_view parText, TIsoForm parForm) : mForm(parForm), mChars(Characters(parText)) {}

  std::size_t Size() const { return mChars.size(); }
  bool AtEnd() const { return mAt >= mChars.size(); }
  // Only a one-byte character can match a set, so a multibyte character never counts as a
  // separator or a digit.
  bool Next(std::string_view parSet) const { return !AtEnd() && mChars[mAt].size() == 1 && Is(mChars[mAt][0], parSet); }
  const std::string& Error() const { return mError; }

  bool Separator(std::string_view parAllowed) {
    // The script forms skip one character without looking at it, even past the end.
    if (mForm == TIsoForm::Iso && !Next(parAllowed)) return false;
    ++mAt;
    return true;
  }

  // parWidth characters; the script forms take those that are there and move on by parWidth.
  bool Field(std::size_t parWidth, int& parValue) {
    std::string text;
    // Near the end, fewer than parWidth characters may be gathered, but mAt still moves by the
    // full width.
    for (std::size_t p = mAt; p < mAt + parWidth && p < mChars.size(); ++p) text += mChars[p];
    mAt += parWidth;
    switch (mForm) {
      case TIsoForm::Iso:
        if (text.size() != parWidth || !AllDigits(text)) return false;
        break;
      case TIsoForm::ScriptDate:
        // Any count from one upward is accepted, so a short last field, such as a one-digit
        // second, passes.
        if (!AllDigits(text)) return false;
        break;
      case TIsoForm::ScriptClock: {
        // Leading blanks are dropped, and a sign is left for ParseInt to read.
        const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
        const std::optional<int> value = model::ParseInt(std::string_view(text).substr(start));
        if (!value) {
          mError = "'" + text + "' is not a valid integer value";
          return false;
        }
        parValue = *value;
        return true;
      }
    }
    // The check above guarantees the text is digits only, so the value is present.
    parValue = *model::ParseInt(text);
    return true;
  }

  // "." or "," and at least one digit; the digits are dropped.
  bool Fraction() {
    if (!Next(".,")) return true;
    // A separator with no digit after it fails the parse.
    const std::size_t start = ++mAt;
    while (Next("0123456789")) ++mAt;
    return mAt > start;
  }

  bool Zone(std::optional<int>& parOffsetMinutes) {
    if (AtEnd()) return true;
    if (Next("Zz")) {
      ++mAt;
      parOffsetMinutes = 0;
      return true;
    }
    if (!Next("+-")) return false;
    // Example: "+05:30" gives 330 and "-01" gives -60; "+0530" reads the same as "+05:30".
    const int sign = mChars[mAt++][0] == '-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!Field(2, hours)) return false;
    if (!AtEnd()) {
      if (Next(":")) ++mAt;
      if (!Field(2, minutes)) return false;
    }
    if (hours > 23 || minutes > 59) return false;
    parOffsetMinutes = sign * (hours * 60 + minutes);
    return true;
  }

 private:
  static bool Is(char parChar, std::string_view parSet) { return parSet.find(parChar) != std::string_view::npos; }

  TIsoForm mForm;
  std::vector<std::string_view> mChars;
  std::size_t mAt = 0;
  std::string mError;
};

std::optional<TIsoDateTime> Parse(std::string_view parText, TIsoForm parForm, std::string& parError) {
  // Only the script forms are trimmed, so their positions count from the first non-blank character
  // and n is the trimmed length.
  const std::string text = parForm == TIsoForm::Iso ? std::string(parText) : model::Trim(parText);
  TReader r(text, parForm);
  const std::size_t n = r.Size();
  TIsoDateTime value;
  model::TDateTimeParts& p = value.Parts;
  p.Millisecond = 0;
  bool ok = r.Field(4, p.Year) && r.Separator("-") && r.Field(2, p.Month) && r.Separator("-") && r.Field(2, p.Day);
  // ISO reads a time when characters remain after the day, ScriptDate when the text is not exactly
  // 10 characters, and ScriptClock always.
  const bool time = parForm == TIsoForm::Iso ? !r.AtEnd() : parForm == TIsoForm::ScriptDate ? n != 10 : true;
  if (ok && time) {
    p.Hour = p.Minute = p.Second = 0;
    ok = r.Separator("Tt ") && r.Field(2, p.Hour) && r.Separator(":") && r.Field(2, p.Minute);
    // ISO reads seconds when ':' follows the minute, ScriptDate unless the text is exactly 16
    // characters, and ScriptClock only from 19 characters.
    const bool seconds = parForm == TIsoForm::Iso ? r.Next(":") : parForm == TIsoForm::ScriptDate ? n != 16 : n >= 19;
    if (ok && seconds) {
      ok = r.Separator(":") && r.Field(parForm == TIsoForm::ScriptDate ? 4 : 2, p.Second);
      if (ok && parForm == TIsoForm::Iso) ok = r.Fraction();
    }
  }
  if (ok && parForm == TIsoForm::Iso) ok = r.Zone(value.OffsetMinutes) && r.AtEnd();
  if (ok && model::IsValidDateTime(p)) return value;
  switch (parForm) {
    case TIsoForm::Iso:
      parError = "'" + text + "' is not an ISO 8601 date and time";
      break;
    case TIsoForm::ScriptDate:
      parError = "'" + text + "' is not a valid date and time";
      break;
    case TIsoForm::ScriptClock:
      // For ScriptClock, a field that is not a number reports that field; fields that all read but
      // give no valid date and time get the fixed message.
      parError = ok ? "Invalid argument to date encode" : r.Error();
      break;
  }
  return std::nullopt;
}

// Counts days from the Unix epoch (day 0) to a civil date in the proleptic Gregorian calendar.
// Years are counted from March so the leap day ends the year, and eras are 400-year cycles of
// 146097 days. Example: March 1 gives doy 0.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

}  // namespace

TIsoDateTime ParseIso8601(std::string_view parText, TIsoForm parForm) {
  std::string error;
  std::optional<TIsoDateTime> value = Parse(parText, parForm, error);
  if (!value) throw model::EConvertError(error);
  return *value;
}

std::optional<TIsoDateTime> TryParseIso8601(std::string_view parText, TIsoForm parForm) {
  std::string error;
  return Parse(parText, parForm, error);
}

std::optional<model::TDateTimeParts> LocalPartsOf(const TIsoDateTime& parValue, const platform::IClock& parClock) {
  // Without an offset, the text was already local time and is returned as written.
  if (!parValue.OffsetMinutes) return parValue.Parts;
  const model::TDateTimeParts& p = parValue.Parts;
  // The offset is east of UTC, so it is subtracted: 12:00 written with +02:00 (120 minutes)
  // becomes 10:00 UTC.
  const std::int64_t utc = DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) * 86400 +
                           p.Hour * 3600 + p.Minute * 60 + p.Second - *parValue.OffsetMinutes * 60;
  const std::optional<platform::TLocalTime> local = parClock.LocalTimeOf(utc);
  if (!local) return std::nullopt;
  const model::TDateTimeParts parts{local->Year, local->Month, local->Day, local->Hour, local->Minute, local->Second, 0};
  // The clock's local result is checked once more before it is returned.
  if (!model::IsValidDateTime(parts)) return std::nullopt;
  return parts;
}

model::TDateTime ParseIsoDateTime(const std::string& parText) {
  return model::EncodeDateTime(ParseIso8601(parText, TIsoForm::ScriptDate).Parts);
}

}  // namespace support
