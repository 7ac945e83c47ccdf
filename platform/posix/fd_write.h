#pragma once
// Writing a whole buffer to a non-blocking descriptor within a time limit: the one loop behind the
// serial port, the TCP client, the pseudo-terminal and the emulator's TCP line.
#include <cstddef>
#include <cstdint>

namespace platform::posix {

enum class TWriteOutcome { Done, Failed, TimedOut };

// Writes every byte, waiting for room while the descriptor is full, until the monotonic clock reads
// deadlineMs. Failed leaves errno set. A socket is written without raising SIGPIPE.
TWriteOutcome WriteAllBefore(int fd, const void* data, std::size_t count, std::int64_t deadlineMs, bool isSocket);

}  // namespace platform::posix
