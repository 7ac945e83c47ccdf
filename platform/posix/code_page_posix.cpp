// The system code page of the POSIX build is Windows-1251, whatever the locale: the devices and the
// programs reading Return.txt expect it.
#include "platform/code_page.h"
#include "platform/cp1251.h"

namespace platform {

std::string AnsiToUtf8(const std::string& ansi) { return Cp1251ToUtf8(ansi); }
std::string Utf8ToAnsi(const std::string& utf8) { return Utf8ToCp1251(utf8); }

}  // namespace platform
