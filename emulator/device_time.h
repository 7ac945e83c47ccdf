#pragma once
// The device-time profile, for measuring speed against something like a real device: a request
// counts as received once the line has carried it (10 bits a byte on a serial line), the device
// answers after a short latency, a printing command keeps it busy for the time to print while it
// sends its wait byte, and replies go out no faster than the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "emulator/emu_device.h"
#include "emulator/personality.h"

namespace emulator {

constexpr int kLatencyMs = 20;        // from a request's last byte until the device answers or starts on it
constexpr int kPrintLineMs = 150;     // one printed line
constexpr int kReportLines = 5;       // a report prints a few lines
constexpr int kWaitByteEveryMs = 60;  // while the device prints

// How long a command of that class keeps the device busy after its latency.
int BusyMs(TCommandClass kind);

// Microseconds that the bytes take on a line of that speed, 10 bits each; 0 when unpaced (speed 0).
std::int64_t LineUs(std::size_t bytes, int bitsPerSecond);

// The output for one batch of received bytes laid out in time, in microseconds after the batch
// arrived. Bytes handed to the line at some moment go out whole once the line has carried them,
// so the host never gets them sooner than a real line would bring them.
class TOutTimeline {
public:
  TOutTimeline(std::vector<TOutChunk>& out, int bitsPerSecond) : mOut(out), mBitsPerSecond(bitsPerSecond) {}

  // Returns when the last of the bytes has left.
  std::int64_t Put(std::int64_t readyUs, const std::string& bytes);

  // The device takes one request at a time: the next one starts after this.
  std::int64_t DeviceFreeUs = 0;

private:
  std::vector<TOutChunk>& mOut;
  int mBitsPerSecond;
  std::int64_t mLineFreeUs = 0;
  std::int64_t mSentMs = 0;
};

}  // namespace emulator
