#pragma once
// UTF-8 text helpers. Counting is in characters (code points), never bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

std::size_t Utf8Length(std::string_view s);
// First n characters.
std::string Utf8Left(std::string_view s, std::size_t n);
// Cut or padded with blanks to exactly n characters.
std::string Utf8PadRight(std::string_view s, std::size_t n);

// Malformed UTF-8 becomes U+FFFD; lone surrogates in UTF-16 likewise.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);
// UTF-16 bytes (after their byte-order mark) as UTF-8; a dangling odd byte at the end is dropped.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);
// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view s);

// Removes leading and trailing blanks and control characters (code 32 and below).
std::string Trim(std::string_view s);
std::string AsciiLower(std::string_view s);
bool IEquals(std::string_view a, std::string_view b);  // ASCII case folding
bool StartsWith(std::string_view s, std::string_view prefix);
// Names in the order a person reads them: ASCII case aside, and a run of digits compared by its
// value, so COM2 comes before COM10 and /dev/pts/9 before /dev/pts/10.
bool NaturalLess(std::string_view a, std::string_view b);

// Splits at every occurrence of sep; empty parts are kept; an empty text gives one empty part.
std::vector<std::string> SplitAll(std::string_view s, std::string_view sep);
// The lines of a text ended by CR LF, LF or a lone CR; empty lines are kept, a last line break
// starts no line.
std::vector<std::string> SplitLines(std::string_view s);

// A decimal integer: an optional sign, then digits, and nothing else (no blanks); none when the
// text is not one or the value does not fit.
std::optional<long long> ParseInteger(std::string_view s);
// The same within the range of int.
std::optional<int> ParseInt(std::string_view s);

}  // namespace model
