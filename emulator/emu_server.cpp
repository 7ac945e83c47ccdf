#include "emulator/emu_server.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace emulator {

namespace {

// How long the loop may go without looking at the stop flag.
constexpr int kWakeMs = 200;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sleeps in slices short enough to notice a stop; false when one was asked for meanwhile.
bool Pause(int ms, const std::atomic<bool>& stop) {
  const std::int64_t until = NowMs() + ms;
  for (std::int64_t left = ms; left > 0 && !stop; left = until - NowMs())
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(left, kWakeMs)));
  return !stop;
}

// False when the line went away or the device hung up: the rest of the output is dropped.
bool SendChunks(IEmuLine& line, const std::vector<TOutChunk>& chunks, const std::atomic<bool>& stop) {
  for (const TOutChunk& chunk : chunks) {
    if (chunk.DelayMs > 0 && !Pause(chunk.DelayMs, stop)) return false;
    if (!chunk.Bytes.empty() && !line.Send(chunk.Bytes)) return false;
    if (chunk.HangUp) {
      line.HangUp();
      return false;
    }
  }
  return true;
}

}  // namespace

void Serve(IEmuLine& line, TEmuDevice& device, const std::atomic<bool>& stop, TLanGate* parGate) {
  std::string received;
  while (!stop) {
    received.clear();
    switch (line.Receive(received, kWakeMs)) {
      case IEmuLine::TEvent::Idle: break;
      case IEmuLine::TEvent::Reset:
        device.ResetLine();
        if (parGate) parGate->Reset();
        break;
      case IEmuLine::TEvent::Data: {
        if (parGate) {
          std::string answer;
          received = parGate->Take(received, device.Idle(), answer);
          if (!answer.empty() && !line.Send(answer)) break;
          if (received.empty()) break;
        }
        SendChunks(line, device.Feed(received, NowMs()), stop);
        break;
      }
    }
  }
}

}  // namespace emulator
