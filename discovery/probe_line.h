#pragma once
// A port at one speed as the families' probes see it, one probe after another. Daisy, Datecs A,
// Datecs B and Eltrade ask for their status with the very same frame (22h, the same command), so a
// line that left one of them unanswered would only be asked again in vain: a request byte for byte
// like one that already met silence here is not written, and the probe making it is told so with
// TRepeatedSilence instead. Any byte that comes back while a probe runs keeps its requests off the
// silent list: a device that answered, even wrongly, is asked again by the next family. A line's
// echo of the request is no answer: a line that only echoes costs what a silent one does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/echo_filter.h"
#include "platform/serial_port.h"

namespace discovery {

// Thrown by TProbeLine::Write. Deliberately no std::exception: the drivers turn those into a
// failed status, while this must reach the probe, which goes on with the next family.
struct TRepeatedSilence {};

class TProbeLine final : public platform::ISerialPort {
public:
  // The port stays the caller's and must outlive the line.
  explicit TProbeLine(platform::ISerialPort& parPort) : mPort(parPort) {}

  // Before each family's probe: the requests of the probe before it join the silent ones when not a
  // byte came back while it ran.
  void StartProbe();

  const std::string& Name() const override { return mPort.Name(); }
  void SetName(const std::string& name) override { mPort.SetName(name); }
  int Baud() const override { return mPort.Baud(); }
  void SetBaud(int baud) override { mPort.SetBaud(baud); }
  void Open() override { mPort.Open(); }
  void Close() override { mPort.Close(); }
  bool IsOpen() const override { return mPort.IsOpen(); }
  void Purge() override { mPort.Purge(); }

  // Throws TRepeatedSilence, writing nothing, for a request that already went unanswered.
  void Write(const std::uint8_t* data, std::size_t count) override;
  std::size_t Read(std::uint8_t* buffer, std::size_t count) override;
  std::size_t ReadWait(std::uint8_t* buffer, std::size_t count, int waitMs) override;

private:
  using TFrame = std::vector<std::uint8_t>;

  platform::ISerialPort& mPort;
  std::vector<TFrame> mSilent;   // requests that got nothing back, at this speed
  std::vector<TFrame> mWritten;  // requests of the probe under way
  bool mHeard = false;           // whether a byte came back during the probe under way
  // The last request written and the filter that tells its echo from an answer.
  TFrame mLast;
  std::optional<driver::TEchoFilter> mEcho;

  void Hear(const std::uint8_t* parBytes, std::size_t parCount);
};

}  // namespace discovery
