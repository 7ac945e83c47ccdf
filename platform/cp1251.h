#pragma once
// Windows-1251, the code page of the devices, converted by table on every system: the C library's
// iconv tables and locales differ between systems and may be missing on a till. 0x98 has no
// character and reads as U+FFFD; a character without a byte becomes '?'.
#include <string>

namespace platform {

std::string Cp1251ToUtf8(const std::string& bytes);
std::string Utf8ToCp1251(const std::string& utf8);

}  // namespace platform
