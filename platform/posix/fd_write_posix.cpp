/*
 * Pushes a buffer out through send or write, retrying after signals, and waits with poll for room
 * until a monotonic deadline runs out.
 */
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/posix/fd_write.h"

namespace platform::posix {

TWriteOutcome WriteAllBefore(int fd, const void* data, std::size_t count, std::int64_t deadlineMs, bool isSocket) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        isSocket ? ::send(fd, bytes + done, count - done, MSG_NOSIGNAL) : ::write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // A zero return or EAGAIN does not fail; it falls through to poll. The poll result is not
    // checked, because the loop simply tries the write again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return TWriteOutcome::Failed;
    const std::int64_t left = deadlineMs - SystemClock().MonotonicMs();
    if (left <= 0) return TWriteOutcome::TimedOut;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return TWriteOutcome::Done;
}

}  // namespace platform::posix
