#pragma once
// The line a driver talks on: a serial port (made by the driver, or lent by its owner) or a TCP
// connection. Opening is explicit; reads and writes on a line that is not open are refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/serial_port.h"
#include "platform/tcp_client.h"

namespace driver {

class ITransport {
public:
  virtual ~ITransport() = default;
  // Opens the line, closing it first when it is open. Throws with the system's reason.
  virtual void Open() = 0;
  // Best effort, never throws: it runs on the way out of failed exchanges.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual void Write(const std::uint8_t* parData, std::size_t parCount) = 0;
  // What has arrived, waiting up to parWaitMs for the first byte (0: a look, no wait).
  virtual std::size_t Read(std::uint8_t* parBuffer, std::size_t parCount, int parWaitMs) = 0;
  // Before a request goes out: a serial line drops what waits in either direction; a TCP line drops
  // only what waits to be sent (bytes received stay for the next read).
  virtual void Clear() = 0;
};

// A serial port the transport makes (and closes when it is destroyed).
std::unique_ptr<ITransport> OwnedSerialTransport(std::unique_ptr<platform::ISerialPort> parPort);
// A serial port lent by its owner, left as it is when the transport is destroyed.
std::unique_ptr<ITransport> LentSerialTransport(platform::ISerialPort& parPort);
std::unique_ptr<ITransport> TcpTransport(const std::string& parAddress, std::uint16_t parPort, int parConnectTimeoutMs);

}  // namespace driver
