// The device's lines the POSIX way: a pseudo-terminal, a loopback TCP listener, stop signals.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "emulator/emu_line.h"
#include "platform/clock.h"
#include "platform/posix/fd_write.h"
#include "platform/pseudo_terminal.h"

namespace emulator {
namespace {

// If a write stays blocked this long, the connection is dropped.
constexpr int kWriteTimeoutMs = 1000;

// This must run while errno still holds the failing call's error.
[[noreturn]] void ThrowErrno(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Owns one file descriptor.
class TFd {
public:
  TFd() = default;
  explicit TFd(int fd) : mFd(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return mFd; }
  bool Valid() const { return mFd >= 0; }
  // Each descriptor is closed exactly once, on Reset or in the destructor; copying is deleted, so
  // no two owners can close the same one.
  void Reset(int fd = -1) {
    if (mFd >= 0) ::close(mFd);
    mFd = fd;
  }

private:
  int mFd = -1;
};

// This line never reports Reset and does not override HangUp.
class TPtyLine : public IEmuLine {
public:
  std::string Where() const override { return "PTY " + mPty.SlavePath(); }

  TEvent Receive(std::string& bytes, int waitMs) override {
    // At most 1024 bytes are read per call; the rest waits for the next call.
    std::uint8_t buffer[1024];
    const std::size_t n = mPty.Read(buffer, sizeof buffer, waitMs);
    bytes.assign(reinterpret_cast<const char*>(buffer), n);
    return n ? TEvent::Data : TEvent::Idle;
  }

  bool Send(const std::string& bytes) override {
    try {
      mPty.Write(bytes);
      return true;
    } catch (const std::runtime_error&) {
      return false;  // no driver has the port open and the line is full
    }
  }

private:
  platform::TPseudoTerminal mPty;
};

// Only one client is served at a time. With mOther set, later connections are answered by that
// callback; without it, a newcomer replaces the served client.
class TTcpLine : public IEmuLine {
public:
  TTcpLine(int port, TOtherConnection other) : mOther(std::move(other)) {
    // The socket is non-blocking, so accept4 and read after poll never stall, even if a peer has
    // vanished.
    mListener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!mListener.Valid()) ThrowErrno("cannot create a TCP socket");
    // SO_REUSEADDR lets a restart bind the port again while old connections are still in
    // TIME_WAIT.
    int yes = 1;
    ::setsockopt(mListener.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(mListener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListener.Get(), 4) != 0)
      ThrowErrno("cannot listen on 127.0.0.1:" + std::to_string(port));
    // With port 0, the system picks a free port, and getsockname reads it back for Where().
    socklen_t length = sizeof address;
    if (::getsockname(mListener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ThrowErrno("cannot read the listening port");
    mPort = ntohs(address.sin_port);
  }

  std::string Where() const override { return "TCP 127.0.0.1:" + std::to_string(mPort); }

  TEvent Receive(std::string& bytes, int waitMs) override {
    // Slot 0 is the listener, slot 1 the served client, and slot 2 onward the extra connections in
    // mOthers order. An invalid client holds -1, which poll ignores.
    std::vector<pollfd> fds{{mListener.Get(), POLLIN, 0}, {mClient.Get(), POLLIN, 0}};
    for (const auto& other : mOthers) fds.push_back({other->Get(), POLLIN, 0});
    // A timeout, an error or a signal interruption all count as Idle.
    if (::poll(fds.data(), fds.size(), waitMs) <= 0) return TEvent::Idle;
    // The connection served comes first: one that closed makes room for the next.
    if (mClient.Valid() && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buffer[1024];
      const ssize_t n = ::read(mClient.Get(), buffer, sizeof buffer);
      if (n > 0) {
        bytes.assign(buffer, static_cast<std::size_t>(n));
        return TEvent::Data;
      }
      // EOF or a real error drops the client; EAGAIN and EINTR fall through to the checks below.
      if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        mClient.Reset();
        return TEvent::Reset;
      }
    }
    for (std::size_t i = 0; i < mOthers.size(); ++i)
      if (fds[2 + i].revents & (POLLIN | POLLHUP | POLLERR)) ServeOther(*mOthers[i]);
    // Closed extras are removed only after the loop, so the indexes into fds stay aligned while it
    // runs.
    std::erase_if(mOthers, [](const std::unique_ptr<TFd>& other) { return !other->Valid(); });
    if (fds[0].revents & POLLIN) {
      const int fresh = ::accept4(mListener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fresh >= 0) {
        int yes = 1;
        // Replies are small and timed; they must not wait for more data to fill a segment.
        ::setsockopt(fresh, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Replacing the served client closes the old one, and Reset tells the session to start
        // afresh.
        if (mOther && mClient.Valid()) {
          mOthers.push_back(std::make_unique<TFd>(fresh));
          return TEvent::Idle;
        }
        mClient.Reset(fresh);
        return TEvent::Reset;
      }
    }
    return TEvent::Idle;
  }

  bool Send(const std::string& bytes) override {
    // A failed send closes the client, so the return value tells the caller the peer is gone.
    if (mClient.Valid() && !SendAll(mClient.Get(), bytes)) mClient.Reset();
    return mClient.Valid();
  }

  void HangUp() override { mClient.Reset(); }

private:
  static bool SendAll(int fd, const std::string& bytes) {
    const std::int64_t deadline = platform::SystemClock().MonotonicMs() + kWriteTimeoutMs;
    return platform::posix::WriteAllBefore(fd, bytes.data(), bytes.size(), deadline, true) ==
           platform::posix::TWriteOutcome::Done;
  }

  // Each readiness gets one read of up to 256 bytes, and mOther's answer is written back; on EOF
  // or error the connection is closed, and Receive then discards it.
  void ServeOther(TFd& other) {
    char buffer[256];
    const ssize_t n = ::read(other.Get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) return other.Reset();
    const std::string answer = mOther(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (!answer.empty() && !SendAll(other.Get(), answer)) other.Reset();
  }

  TFd mListener;
  TFd mClient;
  TOtherConnection mOther;
  std::vector<std::unique_ptr<TFd>> mOthers;  // connections made while mClient was served
  int mPort = 0;
};

// This is set before the handlers are installed, so any signal that arrives finds the flag.
std::atomic<bool>* gStop = nullptr;

// The handler only stores to a lock-free atomic, which is allowed inside a signal handler.
void OnStopSignal(int) {
  if (gStop) gStop->store(true);
}

}  // namespace

std::unique_ptr<IEmuLine> OpenPtyLine() { return std::make_unique<TPtyLine>(); }

std::unique_ptr<IEmuLine> OpenTcpLine(int port, TOtherConnection parOther) {
  return std::make_unique<TTcpLine>(port, std::move(parOther));
}

void RaiseOnStopRequest(std::atomic<bool>& stop) {
  static_assert(std::atomic<bool>::is_always_lock_free, "raised from a signal handler");
  gStop = &stop;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a pending poll returns at once and the loop sees the flag.
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // With SIGPIPE ignored, writing to a closed peer fails with EPIPE instead of ending the process,
  // and Send then returns false.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace emulator
