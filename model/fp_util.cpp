/*
 * Implements TFpUtil's bit tests, 8-character bit strings, comma-to-point mending and bounded
 * string splitting, all without state.
 */
#include "model/fp_util.h"

namespace model {

bool TFpUtil::BitIsSet(std::uint8_t parValue, int parBitNo) {
  // A bit number outside 0..7 reports false instead of shifting out of range.
  if (parBitNo < 0 || parBitNo > 7) return false;
  return (parValue >> parBitNo) & 1;
}

std::string TFpUtil::ByteToBinaryString(std::uint8_t parValue) {
  // The highest bit comes first: 5 gives "00000101".
  std::string s(8, '0');
  for (int bit = 0; bit < 8; ++bit)
    if (BitIsSet(parValue, bit)) s[7 - bit] = '1';
  return s;
}

std::string TFpUtil::MendDecimalSeparator(const std::string& parString) {
  // Numbers are always converted with "." here, whatever the regional settings say.
  std::string s = parString;
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

// Appends to parList without clearing it. With ";" and 2 parts, "a;b;c" gives "a" and "b;c". An
// empty separator or a part count of 1 or less adds the whole string as one part.
void TFpUtil::SplitString(const std::string& parString, const std::string& parSeparator, int parPartCount,
                          std::vector<std::string>& parList) {
  std::size_t start = 0;
  if (!parSeparator.empty()) {
    int count = 1;
    std::size_t p = parString.find(parSeparator, start);
    while (p != std::string::npos && count < parPartCount) {
      parList.push_back(parString.substr(start, p - start));
      start = p + parSeparator.size();
      p = parString.find(parSeparator, start);
      ++count;
    }
  }
  parList.push_back(parString.substr(start));
}

}  // namespace model
