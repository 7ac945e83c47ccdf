#include "support/logger.h"

#include <cstdio>

#include "platform/files.h"
#include "platform/utf8.h"

namespace support {

namespace {

void AppendHexEscape(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.append("\\x").push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

}  // namespace

// Messages carry outside bytes (script lines, device replies, file names). A NUL of a UTF-16 file
// or a stray Windows-1251 byte would make the whole log binary to grep and editors, so every byte
// that is not text is written as \xHH; line breaks and tabs stay.
std::string LogText(std::string_view parMessage) {
  std::string out;
  out.reserve(parMessage.size());
  std::size_t i = 0;
  while (i < parMessage.size()) {
    const std::size_t start = i;
    const auto byte = static_cast<unsigned char>(parMessage[i]);
    if (byte < 0x80) {
      ++i;
      if ((byte < 0x20 && byte != '\r' && byte != '\n' && byte != '\t') || byte == 0x7F)
        AppendHexEscape(out, byte);
      else
        out.push_back(static_cast<char>(byte));
      continue;
    }
    // A malformed sequence decodes as U+FFFD from one byte; a real U+FFFD takes three.
    if (platform::NextCodePoint(parMessage, i) == platform::kUtf8Replacement && i - start == 1)
      AppendHexEscape(out, byte);
    else
      out.append(parMessage.substr(start, i - start));
  }
  return out;
}

void TLogger::Log(const std::string& parMessage) {
  const std::lock_guard<std::mutex> lock(mWriting);
  const platform::TLocalTime t = mClock.LocalNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second);
  std::string entry;
  entry.reserve(parMessage.size() + 32);
  entry.append(stamp).append("\r\n").append(LogText(parMessage)).append("\r\n\r\n");
  platform::AppendRolling(mFileName, entry, mRoll);
}

}  // namespace support
