#include "emulator/emu_server.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace emulator {

namespace {

// How long the loop may go without looking at the stop flag.
constexpr int kWakeMs = 200;

using TMoment = std::chrono::steady_clock::time_point;

std::int64_t MsOf(TMoment parMoment) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(parMoment.time_since_epoch()).count();
}

// Sleeps until that moment in slices short enough to notice a stop; false when one was asked for
// meanwhile.
bool PauseUntil(TMoment until, const std::atomic<bool>& stop) {
  for (TMoment now = std::chrono::steady_clock::now(); now < until && !stop; now = std::chrono::steady_clock::now())
    std::this_thread::sleep_until(std::min(until, now + std::chrono::milliseconds(kWakeMs)));
  return !stop;
}

// False when the line went away or the device hung up: the rest of the output is dropped. The
// pauses count from the moment the bytes arrived, not from when the device was done with them, so
// the answer leaves when its timeline says (and the journal's device-ms tells) and no later.
bool SendChunks(IEmuLine& line, const std::vector<TOutChunk>& chunks, TMoment arrived, const std::atomic<bool>& stop) {
  TMoment due = arrived;
  for (const TOutChunk& chunk : chunks) {
    due += std::chrono::milliseconds(chunk.DelayMs);
    if (chunk.DelayMs > 0 && !PauseUntil(due, stop)) return false;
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
        const TMoment arrived = std::chrono::steady_clock::now();
        SendChunks(line, device.Feed(received, MsOf(arrived)), arrived, stop);
        break;
      }
    }
  }
}

}  // namespace emulator
