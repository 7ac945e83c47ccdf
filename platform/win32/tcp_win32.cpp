// Winsock TCP client with the time-outs and messages of the other build.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tcp_client.h"
#include "platform/win32/wide.h"
#include "platform/win32/winsock.h"

namespace platform {

// Starts Winsock 2.2 once per process through a function-local static, so concurrent first calls
// wait for the one start. A failed start is remembered, and every later call throws without
// retrying.
void win32::EnsureWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("Winsock could not be started");
}

namespace {

// A send that cannot hand its bytes to the system within this time means the peer stopped reading.
constexpr DWORD kSendTimeoutMs = 5000;

// Negative times clamp to zero, so select only polls. Example: 1500 ms gives {1 s, 500000 µs}.
timeval ToTimeval(int ms) {
  ms = std::max(ms, 0);
  return {ms / 1000, (ms % 1000) * 1000};
}

// Bytes taken from the socket wait in mReceived until Read hands them out. Once the connection has
// ended, mEnded holds the reason, reported after the buffered bytes are drained.
class TWin32TcpClient : public ITcpClient {
public:
  ~TWin32TcpClient() override { Disconnect(); }

  void Connect(const std::string& host, std::uint16_t port, int timeoutMs) override {
    win32::EnsureWinsock();
    // Any earlier connection is closed and its leftover bytes dropped before the new one is
    // opened.
    Disconnect();
    mTarget = host + ":" + std::to_string(port);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Only a literal IPv4 address is accepted; no name is looked up.
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
      throw std::runtime_error("Invalid IPv4 address \"" + host + "\"");
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) throw std::runtime_error(SocketError("Cannot create socket", WSAGetLastError()));
    // A failed connect closes the new socket, and mSocket is set only after success, so
    // IsConnected stays false after any failure.
    try {
      WaitConnected(s, address, timeoutMs);
    } catch (...) {
      closesocket(s);
      throw;
    }
    // Frames are small and answered one by one; Nagle would hold a frame back for the previous ACK.
    BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    DWORD sendTimeout = kSendTimeoutMs;
    // A send that blocks longer than this fails with WSAETIMEDOUT, which Write reports as a
    // time-out.
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&sendTimeout), sizeof sendTimeout);
    mSocket = s;
  }

  void Disconnect() override {
    if (mSocket != INVALID_SOCKET) {
      closesocket(mSocket);
      mSocket = INVALID_SOCKET;
    }
    // Clearing the buffer and the end reason keeps a later connection from seeing the old one's
    // bytes or error.
    mReceived.clear();
    mEnded.clear();
  }
  bool IsConnected() const override { return mSocket != INVALID_SOCKET; }

  void Write(const std::uint8_t* data, std::size_t count) override {
    RequireConnected();
    std::size_t done = 0;
    // send may accept only part of the bytes, so it is repeated from the first unsent byte until
    // all are out.
    while (done < count) {
      int n = send(mSocket, reinterpret_cast<const char*>(data + done), static_cast<int>(count - done), 0);
      if (n == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error == WSAETIMEDOUT) throw std::runtime_error("Cannot send to " + mTarget + ": timed out");
        throw std::runtime_error(SocketError("Cannot send to " + mTarget, error));
      }
      done += static_cast<std::size_t>(n);
    }
  }

  // Buffered bytes are served first. The socket is waited on only when the buffer is empty, and 0
  // is returned if nothing came within waitMs. After the end, each call with an empty buffer
  // throws the stored reason.
  std::size_t Read(std::uint8_t* buffer, std::size_t count, int waitMs) override {
    RequireConnected();
    if (mReceived.empty()) {
      if (!mEnded.empty()) throw std::runtime_error(mEnded);
      if (WaitReadable(waitMs)) Receive();
    }
    const std::size_t n = std::min(count, mReceived.size());
    std::copy_n(mReceived.begin(), n, buffer);
    mReceived.erase(mReceived.begin(), mReceived.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }

  // Writes go straight to the socket, so nothing of ours waits to be sent; received bytes stay.
  void DiscardOutput() override {}

private:
  static std::string SocketError(const std::string& what, int error) {
    return win32::LastErrorMessage(what, static_cast<DWORD>(error));
  }

  // Connects in non-blocking mode so that select can bound the wait; WSAEWOULDBLOCK only means the
  // connect is under way. Winsock reports a failed connect in the except set, and SO_ERROR gives
  // its cause, with WSAECONNREFUSED used when no cause is given. Blocking mode is restored at the
  // end for send and recv.
  void WaitConnected(SOCKET s, const sockaddr_in& address, int timeoutMs) {
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR &&
        WSAGetLastError() != WSAEWOULDBLOCK)
      throw std::runtime_error(SocketError("Cannot connect to " + mTarget, WSAGetLastError()));
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval tv = ToTimeval(timeoutMs);
    const int ready = select(0, nullptr, &writable, &failed, &tv);
    if (ready == SOCKET_ERROR) throw std::runtime_error(SocketError("Cannot connect to " + mTarget, WSAGetLastError()));
    if (ready == 0) throw std::runtime_error("Cannot connect to " + mTarget + ": timed out");
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) error = WSAGetLastError();
    if (error != 0 || FD_ISSET(s, &failed)) {
      throw std::runtime_error(SocketError("Cannot connect to " + mTarget, error != 0 ? error : WSAECONNREFUSED));
    }
    u_long blocking = 0;
    ioctlsocket(s, FIONBIO, &blocking);
  }

  // A socket that was closed or reset also counts as readable, so Receive gets to see the end.
  bool WaitReadable(int waitMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(mSocket, &readable);
    timeval tv = ToTimeval(waitMs);
    const int ready = select(0, &readable, nullptr, nullptr, &tv);
    if (ready == SOCKET_ERROR)
      throw std::runtime_error(SocketError("Cannot receive from " + mTarget, WSAGetLastError()));
    return ready > 0;
  }

  // Takes everything the system holds now. When the connection ended (closed or reset) after
  // some data, that data is handed over first and the end is reported by the next read.
  void Receive() {
    // Reads 4096-byte chunks while FIONREAD reports more pending, so recv never blocks on an empty
    // socket. Example: with 5000 bytes pending, 4096 are read, then 904, then FIONREAD gives 0 and
    // the loop stops.
    char chunk[4096];
    for (;;) {
      const int n = recv(mSocket, chunk, sizeof chunk, 0);
      if (n > 0) {
        mReceived.insert(mReceived.end(), chunk, chunk + n);
        u_long pending = 0;
        if (ioctlsocket(mSocket, FIONREAD, &pending) != 0 || pending == 0) break;
        continue;
      }
      mEnded = n == 0 ? "The connection to " + mTarget + " was closed by the device"
                      : SocketError("Cannot receive from " + mTarget, WSAGetLastError());
      break;
    }
    // An end with no data before it is reported at once.
    if (mReceived.empty() && !mEnded.empty()) throw std::runtime_error(mEnded);
  }

  void RequireConnected() const {
    if (mSocket == INVALID_SOCKET) throw std::runtime_error("Not connected");
  }

  SOCKET mSocket = INVALID_SOCKET;
  std::string mTarget;
  std::vector<std::uint8_t> mReceived;
  std::string mEnded;  // why the connection ended, once it has
};

}  // namespace

std::unique_ptr<ITcpClient> CreateTcpClient() { return std::make_unique<TWin32TcpClient>(); }

}  // namespace platform
