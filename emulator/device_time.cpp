/*
 * Times the emulated device: busy time per command class, line time for bytes at a given speed,
 * and the timeline of outgoing chunks.
 */
#include "emulator/device_time.h"

#include <algorithm>

namespace emulator {

int BusyMs(TCommandClass kind) {
  switch (kind) {
    case TCommandClass::Read: return 0;
    case TCommandClass::Print: return kPrintLineMs;
    case TCommandClass::Report: return kReportLines * kPrintLineMs;
  }
  return 0;
}

std::int64_t LineUs(std::size_t bytes, int bitsPerSecond) {
  if (bitsPerSecond <= 0) return 0;
  const std::int64_t bits = static_cast<std::int64_t>(bytes) * 10 * 1000000;
  // Rounds up: 10 bytes at 9600 bit/s take 100000000 / 9600 = 10416.7, so 10417 µs.
  return (bits + bitsPerSecond - 1) / bitsPerSecond;
}

std::int64_t TOutTimeline::Put(std::int64_t readyUs, const std::string& bytes) {
  mLineFreeUs = std::max({readyUs, mLineFreeUs, std::int64_t{0}}) + LineUs(bytes.size(), mBitsPerSecond);
  // Each chunk's delay is rounded up to whole milliseconds and counted from the previous chunk's
  // send time.
  const std::int64_t atMs = (mLineFreeUs + 999) / 1000;
  mOut.push_back(TOutChunk{static_cast<int>(atMs - mSentMs), bytes});
  mSentMs = atMs;
  return mLineFreeUs;
}

}  // namespace emulator
