#pragma once
// Where the emulated device listens, the same way on every system: a pseudo-terminal (POSIX), an
// existing serial port (one end of a null-modem cable or of a virtual port pair) or a loopback TCP
// port. The serving loop sees only this interface.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace emulator {

class IEmuLine {
public:
  enum class TEvent {
    Idle,   // nothing within the wait
    Data,   // bytes from the driver
    Reset,  // a driver connected or went away: a half-received frame is void
  };

  virtual ~IEmuLine() = default;
  // The line the program prints when ready: "PTY /dev/pts/3", "PORT COM5", "TCP 127.0.0.1:9100".
  virtual std::string Where() const = 0;
  // Waits up to waitMs; on Data, bytes holds what arrived.
  virtual TEvent Receive(std::string& bytes, int waitMs) = 0;
  // Hands every byte to the line within about a second; false when it would not take them (a TCP
  // connection is then closed, so the driver sees the device go away rather than half a reply).
  virtual bool Send(const std::string& bytes) = 0;
  // The device closes the connection (TCP) and waits for the next; a serial line stays as it is.
  virtual void HangUp() {}
};

// What a device that serves one connection at a time answers to the bytes of another one.
using TOtherConnection = std::function<std::string(std::string_view bytes)>;

// Each throws std::runtime_error with a message for the user when the line cannot be had.
std::unique_ptr<IEmuLine> OpenPtyLine();
std::unique_ptr<IEmuLine> OpenSerialLine(const std::string& port, int baud);
// 127.0.0.1:port, 0 for a free port. One connection is served at a time. Without parOther a new
// connection replaces the current one; with it, the current one is kept and what a further
// connection sends is answered by parOther until it closes.
std::unique_ptr<IEmuLine> OpenTcpLine(int port, TOtherConnection parOther = {});

// Raises stop on SIGTERM and SIGINT (POSIX) or Ctrl+C, Ctrl+Break and closing the console (Windows).
void RaiseOnStopRequest(std::atomic<bool>& stop);

}  // namespace emulator
