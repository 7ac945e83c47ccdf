/*
 * Helpers on UTF-8 text held in std::string: counting, cutting and padding by characters,
 * converting to and from UTF-16 through platform::NextCodePoint and AppendUtf8, and splitting,
 * trimming, comparing and parsing text at the ASCII level. Length, cutting and padding share one
 * rule: a byte whose top two bits are 10 continues a character, and any other byte starts one.
 * Utf16BytesToUtf8 pairs raw bytes into units and hands them to Utf16ToUtf8, and ParseInt narrows
 * the result of ParseInteger.
 */
#include "model/text.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/utf8.h"

namespace model {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset just past the first n characters of s (or s.size()).
std::size_t Utf8Offset(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    ++i;
    while (i < s.size() && IsContinuation(static_cast<unsigned char>(s[i]))) ++i;
    --n;
  }
  return i;
}

constexpr char32_t kReplacement = platform::kUtf8Replacement;
using platform::AppendUtf8;

char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Only lead bytes are counted, so a malformed sequence counts as many characters as it has
// non-continuation bytes, not as many as it decodes to.
std::size_t Utf8Length(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::string Utf8Left(std::string_view s, std::size_t n) { return std::string(s.substr(0, Utf8Offset(s, n))); }

// Cutting first keeps a longer text to n characters. Padding counts characters, not bytes, so "é"
// padded to 3 gets two blanks and is four bytes long.
std::string Utf8PadRight(std::string_view s, std::size_t n) {
  std::string out = Utf8Left(s, n);
  std::size_t len = Utf8Length(out);
  if (len < n) out.append(n - len, ' ');
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp = platform::NextCodePoint(s, i);
    // A code point above U+FFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, which
    // gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t u = s[i];
    // A high surrogate joins the next unit only when that unit is a low surrogate. Otherwise each
    // half goes to the branch below on its own.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      u = 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = kReplacement;  // lone surrogate
    }
    AppendUtf8(out, u);
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t at = i;
    // Malformed input decodes to U+FFFD in one byte; a real U+FFFD takes three.
    if (platform::NextCodePoint(s, i) == kReplacement && i - at == 1) return false;
  }
  return true;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

bool NaturalLess(std::string_view a, std::string_view b) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Digit runs compare by value: in "COM2" against "COM10", the runs "2" and "10" differ in
    // length, so the shorter one is the smaller number.
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Leading zeros aside, the longer run is the larger number; runs of one length compare as text.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      // After the leading zeros are skipped, "a007" and "a7" compare equal, so neither is less
      // than the other.
      const std::size_t runA = i, runB = j;
      while (i < a.size() && isDigit(a[i])) ++i;
      while (j < b.size() && isDigit(b[j])) ++j;
      const std::string_view numberA = a.substr(runA, i - runA), numberB = b.substr(runB, j - runB);
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      continue;
    }
    // Other characters compare after ASCII lowering, as unsigned bytes, so the bytes of multi-byte
    // UTF-8 characters sort after all ASCII.
    const char ca = AsciiLowerChar(a[i]), cb = AsciiLowerChar(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb);
    ++i;
    ++j;
  }
  // When one text runs out, the one with less left is smaller: "ab" is less than "abc", and two
  // equal texts give false.
  return a.size() - i < b.size() - j;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::vector<std::string> SplitAll(std::string_view s, std::string_view sep) {
  std::vector<std::string> parts;
  // An empty separator would match at every position, so the whole text is returned as one part.
  if (sep.empty()) {
    parts.emplace_back(s);
    return parts;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(sep, start);
    if (p == std::string_view::npos) break;
    parts.emplace_back(s.substr(start, p - start));
    // Parsing resumes just past the separator, so "a,,b," with "," gives "a", "", "b" and a last
    // empty part.
    start = p + sep.size();
  }
  parts.emplace_back(s.substr(start));
  return parts;
}

std::vector<std::string> SplitLines(std::string_view s) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r' && s[i] != '\n') continue;
    lines.emplace_back(s.substr(start, i - start));
    // A CR followed directly by LF is one break: the LF is skipped so that it does not add an
    // empty line. "a\r\nb\n" gives "a" and "b".
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < s.size()) lines.emplace_back(s.substr(start));
  return lines;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Stepping only while i + 1 < size drops an odd last byte. The bytes 0x12 0x34 give the unit
  // 0x1234 big-endian and 0x3412 little-endian.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  return Utf16ToUtf8(units);
}

std::optional<long long> ParseInteger(std::string_view s) {
  // from_chars takes a minus but no plus; a plus before a minus is no number.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
  long long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // An empty text, a lone "+", trailing characters such as "12a" and values out of range all give
  // none, through the empty check, ec or an end that stops short.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<int> ParseInt(std::string_view s) {
  const std::optional<long long> value = ParseInteger(s);
  // "2147483648" parses as a long long but is above the int maximum, so it gives none.
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(*value);
}

}  // namespace model
