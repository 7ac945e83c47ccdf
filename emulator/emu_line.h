#pragma once
// Where the emulated device listens, the same way on every system: a pseudo-terminal (POSIX), an
// existing serial port (one end of a null-modem cable or of a virtual port pair) or a loopback TCP
// port. The serving loop sees only this interface.
#include <atomic>
#include <memory>
#include <string>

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
};

// Each throws std::runtime_error with a message for the user when the line cannot be had.
std::unique_ptr<IEmuLine> OpenPtyLine();
std::unique_ptr<IEmuLine> OpenSerialLine(const std::string& port, int baud);
// 127.0.0.1:port, 0 for a free port. One connection at a time; a new one replaces the current one.
std::unique_ptr<IEmuLine> OpenTcpLine(int port);

// Raises stop on SIGTERM and SIGINT (POSIX) or Ctrl+C, Ctrl+Break and closing the console (Windows).
void RaiseOnStopRequest(std::atomic<bool>& stop);

}  // namespace emulator
