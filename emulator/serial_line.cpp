// The device on an existing serial port, through the platform's serial layer: the same code on a
// COM port and on a tty.
#include <stdexcept>

#include "emulator/emu_line.h"
#include "platform/serial_port.h"

namespace emulator {
namespace {

class TSerialLine : public IEmuLine {
public:
  TSerialLine(const std::string& port, int baud) : mPort(platform::CreateSerialPort(port, baud)) { mPort->Open(); }

  std::string Where() const override { return "PORT " + mPort->Name(); }

  TEvent Receive(std::string& bytes, int waitMs) override {
    std::uint8_t buffer[1024];
    const std::size_t n = mPort->ReadWait(buffer, sizeof buffer, waitMs);
    bytes.assign(reinterpret_cast<const char*>(buffer), n);
    return n ? TEvent::Data : TEvent::Idle;
  }

  bool Send(const std::string& bytes) override {
    try {
      mPort->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      return true;
    } catch (const std::runtime_error&) {
      return false;  // nobody drains the other end; the next request finds the device again
    }
  }

private:
  std::unique_ptr<platform::ISerialPort> mPort;
};

}  // namespace

std::unique_ptr<IEmuLine> OpenSerialLine(const std::string& port, int baud) {
  return std::make_unique<TSerialLine>(port, baud);
}

}  // namespace emulator
