#pragma once
// Winsock is started once per process, by whichever socket user comes first.
#include <winsock2.h>

namespace platform::win32 {

// Throws std::runtime_error when Winsock cannot be started.
void EnsureWinsock();

}  // namespace platform::win32
