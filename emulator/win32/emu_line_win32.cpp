// The device's lines the Windows way: a loopback TCP listener through Winsock and the console's
// stop keys. Windows has no pseudo-terminals; a COM port is served by the portable serial line.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "emulator/emu_line.h"
#include "platform/win32/wide.h"
#include "platform/win32/winsock.h"

namespace emulator {
namespace {

// Bounds each blocking send on an accepted connection through SO_SNDTIMEO, so a driver that stops
// reading makes SendAll fail after about a second instead of stalling the loop.
constexpr DWORD kWriteTimeoutMs = 1000;

// Winsock calls report their error through WSAGetLastError, not GetLastError, so that code goes
// into the message.
std::string SocketError(const std::string& what) {
  return platform::win32::LastErrorMessage(what, static_cast<DWORD>(WSAGetLastError()));
}

// Owns one socket.
class TSocket {
public:
  TSocket() = default;
  ~TSocket() { Reset(); }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  SOCKET Get() const { return mSocket; }
  bool Valid() const { return mSocket != INVALID_SOCKET; }
  // Closes any held socket before taking the new one, so Reset() with no argument drops a
  // connection and leaves the wrapper empty.
  void Reset(SOCKET s = INVALID_SOCKET) {
    if (mSocket != INVALID_SOCKET) closesocket(mSocket);
    mSocket = s;
  }

private:
  SOCKET mSocket = INVALID_SOCKET;
};

class TTcpLine : public IEmuLine {
public:
  // Binds to loopback only; with port 0 the system picks a free port, and getsockname reads the
  // real one back into mPort for Where.
  TTcpLine(int port, TOtherConnection other) : mOther(std::move(other)) {
    platform::win32::EnsureWinsock();
    mListener.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!mListener.Valid()) throw std::runtime_error(SocketError("cannot create a TCP socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(mListener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
        listen(mListener.Get(), 4) == SOCKET_ERROR)
      throw std::runtime_error(SocketError("cannot listen on 127.0.0.1:" + std::to_string(port)));
    int length = sizeof address;
    if (getsockname(mListener.Get(), reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR)
      throw std::runtime_error(SocketError("cannot read the listening port"));
    mPort = ntohs(address.sin_port);
  }

  std::string Where() const override { return "TCP 127.0.0.1:" + std::to_string(mPort); }

  TEvent Receive(std::string& bytes, int waitMs) override {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(mListener.Get(), &readable);
    if (mClient.Valid()) FD_SET(mClient.Get(), &readable);
    for (const auto& other : mOthers) FD_SET(other->Get(), &readable);
    // Splits the wait into seconds and microseconds, e.g. 1500 ms gives {1, 500000}; select
    // ignores its first argument on Windows.
    timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    // A time-out and a select failure both count as Idle.
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return TEvent::Idle;
    // The connection served comes first: one that closed makes room for the next.
    if (mClient.Valid() && FD_ISSET(mClient.Get(), &readable)) {
      char buffer[1024];
      const int n = recv(mClient.Get(), buffer, sizeof buffer, 0);
      // recv gives 0 on an orderly close and a negative value on error; both close the client and
      // report Reset.
      if (n > 0) {
        bytes.assign(buffer, static_cast<std::size_t>(n));
        return TEvent::Data;
      }
      mClient.Reset();  // closed by the driver, or broken
      return TEvent::Reset;
    }
    // Queued connections are answered through mOther; those that closed or failed were reset in
    // ServeOther and are pruned right after.
    for (const auto& other : mOthers)
      if (FD_ISSET(other->Get(), &readable)) ServeOther(*other);
    std::erase_if(mOthers, [](const std::unique_ptr<TSocket>& other) { return !other->Valid(); });
    if (FD_ISSET(mListener.Get(), &readable)) {
      SOCKET fresh = accept(mListener.Get(), nullptr, nullptr);
      if (fresh != INVALID_SOCKET) {
        // Replies are small and timed; they must not wait for more data to fill a segment.
        BOOL yes = TRUE;
        setsockopt(fresh, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
        DWORD sendTimeout = kWriteTimeoutMs;
        setsockopt(fresh, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout), sizeof sendTimeout);
        // With a handler for other connections and a client already served, the newcomer queues in
        // mOthers; otherwise it replaces the served client, closing the old one, and Reset is
        // reported.
        if (mOther && mClient.Valid()) {
          mOthers.push_back(std::make_unique<TSocket>());
          mOthers.back()->Reset(fresh);
          return TEvent::Idle;
        }
        mClient.Reset(fresh);
        return TEvent::Reset;
      }
    }
    return TEvent::Idle;
  }

  // Returns whether a client remains: a failed or timed-out send closes it, and with no client
  // nothing is sent and the result is false.
  bool Send(const std::string& bytes) override {
    if (mClient.Valid() && !SendAll(mClient.Get(), bytes)) mClient.Reset();
    return mClient.Valid();
  }

  void HangUp() override { mClient.Reset(); }

private:
  // False when the send time-out ran out or the connection broke.
  static bool SendAll(SOCKET parSocket, const std::string& bytes) {
    std::size_t done = 0;
    // send may take fewer bytes than offered, so it loops; zero or an error ends the attempt.
    while (done < bytes.size()) {
      const int n = send(parSocket, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  void ServeOther(TSocket& other) {
    char buffer[256];
    const int n = recv(other.Get(), buffer, sizeof buffer, 0);
    // The connection is only reset here; Receive erases it from mOthers afterwards.
    if (n <= 0) return other.Reset();
    // An empty answer sends nothing and keeps the connection open.
    const std::string answer = mOther(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (!answer.empty() && !SendAll(other.Get(), answer)) other.Reset();
  }

  TSocket mListener;
  TSocket mClient;
  TOtherConnection mOther;
  std::vector<std::unique_ptr<TSocket>> mOthers;  // connections made while mClient was served
  int mPort = 0;
};

// Set by RaiseOnStopRequest; the system runs console handlers on a thread of their own, so the
// flag is stored atomically.
std::atomic<bool>* gStop = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
  // Other console events return FALSE so the next handler, finally the default one, deals with
  // them.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (gStop) gStop->store(true);
  return TRUE;
}

}  // namespace

// Always throws, naming the TCP and COM port lines as the ways to serve on Windows.
std::unique_ptr<IEmuLine> OpenPtyLine() {
  throw std::runtime_error(
      "Windows has no pseudo-terminals: serve on --tcp PORT, or on --port COMn with a null-modem cable or a "
      "virtual COM port pair");
}

std::unique_ptr<IEmuLine> OpenTcpLine(int port, TOtherConnection parOther) {
  return std::make_unique<TTcpLine>(port, std::move(parOther));
}

void RaiseOnStopRequest(std::atomic<bool>& stop) {
  gStop = &stop;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace emulator
