/*
 * An IPv4 TCP client over a non-blocking socket. Connect parses a numeric address, starts the
 * connect, waits with poll up to a deadline and reads SO_ERROR for the outcome. Writes go through
 * WriteAllBefore with a 5-second deadline. Reads are served from mReceived: when it is empty, Read
 * polls up to waitMs and Receive drains everything the kernel holds. A close or error is kept in
 * mEnded and thrown once the buffered bytes are used up. Disconnect clears the descriptor and both
 * buffers, so a new Connect starts clean.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/posix/fd_write.h"
#include "platform/tcp_client.h"

namespace platform {
namespace {

// A send that cannot hand its bytes to the kernel within this time means the peer stopped reading.
constexpr int kSendTimeoutMs = 5000;

class TPosixTcpClient : public ITcpClient {
public:
  ~TPosixTcpClient() override { Disconnect(); }

  void Connect(const std::string& host, std::uint16_t port, int timeoutMs) override {
    // Calling Disconnect first means a repeated Connect closes the old socket and drops its data
    // and end reason.
    Disconnect();
    mTarget = host + ":" + std::to_string(port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // inet_pton takes dotted IPv4 text only; a host name fails here.
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
      throw std::runtime_error("Invalid IPv4 address \"" + host + "\"");
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(ErrnoMessage("Cannot create socket", errno));
    // On any failure the new socket is closed before rethrowing, and mFd stays -1.
    try {
      WaitConnected(fd, address, timeoutMs);
    } catch (...) {
      ::close(fd);
      throw;
    }
    // Frames are small and answered one by one; Nagle would hold a frame back for the previous ACK.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    mFd = fd;
  }

  void Disconnect() override {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    mReceived.clear();
    mEnded.clear();
  }

  bool IsConnected() const override { return mFd >= 0; }

  void Write(const std::uint8_t* data, std::size_t count) override {
    RequireConnected();
    switch (posix::WriteAllBefore(mFd, data, count, SystemClock().MonotonicMs() + kSendTimeoutMs, true)) {
      case posix::TWriteOutcome::Done: return;
      case posix::TWriteOutcome::Failed: throw std::runtime_error(ErrnoMessage("Cannot send to " + mTarget, errno));
      case posix::TWriteOutcome::TimedOut: throw std::runtime_error("Cannot send to " + mTarget + ": timed out");
    }
  }

  std::size_t Read(std::uint8_t* buffer, std::size_t count, int waitMs) override {
    RequireConnected();
    if (mReceived.empty()) {
      // A stored end is raised only once the buffer is empty, so bytes that arrived before a close
      // are still delivered.
      if (!mEnded.empty()) throw std::runtime_error(mEnded);
      if (WaitReadable(waitMs)) Receive();
    }
    // With 10 bytes buffered and count 4, Read returns 4 and keeps 6 for the next call. When poll
    // timed out, it returns 0.
    const std::size_t n = std::min(count, mReceived.size());
    std::copy_n(mReceived.begin(), n, buffer);
    mReceived.erase(mReceived.begin(), mReceived.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

  // Writes go straight to the socket, so nothing of ours waits to be sent; received bytes stay.
  void DiscardOutput() override {}

private:
  static std::string ErrnoMessage(const std::string& what, int err) { return what + ": " + std::strerror(err); }

  void WaitConnected(int fd, const sockaddr_in& address, int timeoutMs) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
    // Both EINPROGRESS and EINTR leave the connect running, so both go on to wait for it.
    if (errno != EINPROGRESS && errno != EINTR) {
      throw std::runtime_error(ErrnoMessage("Cannot connect to " + mTarget, errno));
    }
    auto& clock = SystemClock();
    // A negative timeout counts as 0, which is a single poll that returns at once.
    const std::int64_t deadline = clock.MonotonicMs() + std::max(timeoutMs, 0);
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
      // left is recomputed on each pass, so EINTR retries do not stretch the total wait.
      const std::int64_t left = deadline - clock.MonotonicMs();
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left, 0)));
      if (ready > 0) break;
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) throw std::runtime_error(ErrnoMessage("Cannot connect to " + mTarget, errno));
      throw std::runtime_error("Cannot connect to " + mTarget + ": timed out");
    }
    // A writable socket only means the attempt finished; SO_ERROR tells whether it succeeded or
    // why it failed.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error != 0) throw std::runtime_error(ErrnoMessage("Cannot connect to " + mTarget, error));
  }

  bool WaitReadable(int waitMs) {
    auto& clock = SystemClock();
    const std::int64_t deadline = clock.MonotonicMs() + std::max(waitMs, 0);
    pollfd p{mFd, POLLIN, 0};
    for (;;) {
      const std::int64_t left = deadline - clock.MonotonicMs();
      const int ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left, 0)));
      // A ready value of 0 means the wait ran out, so the result is false.
      if (ready >= 0) return ready > 0;
      if (errno != EINTR) throw std::runtime_error(ErrnoMessage("Cannot receive from " + mTarget, errno));
    }
  }

  // Takes everything the kernel holds now. When the connection ended (closed or reset) after
  // some data, that data is handed over first and the end is reported by the next read.
  void Receive() {
    std::uint8_t chunk[4096];
    // The loop runs until EAGAIN, taking everything queued in 4096-byte chunks.
    for (;;) {
      const ssize_t n = ::recv(mFd, chunk, sizeof chunk, 0);
      if (n > 0) {
        mReceived.insert(mReceived.end(), chunk, chunk + n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) break;
      // A recv of 0 is an orderly close by the peer; a negative result keeps the system's reason.
      mEnded = n == 0 ? "The connection to " + mTarget + " was closed by the device"
                      : ErrnoMessage("Cannot receive from " + mTarget, errno);
      break;
    }
    // When nothing is buffered, the end is thrown at once. mEnded stays set, so every later Read
    // throws it too.
    if (mReceived.empty() && !mEnded.empty()) throw std::runtime_error(mEnded);
  }

  void RequireConnected() const {
    if (mFd < 0) throw std::runtime_error("Not connected");
  }

  int mFd = -1;
  std::string mTarget;
  std::vector<std::uint8_t> mReceived;
  std::string mEnded;  // why the connection ended, once it has
};

}  // namespace

std::unique_ptr<ITcpClient> CreateTcpClient() { return std::make_unique<TPosixTcpClient>(); }

}  // namespace platform
