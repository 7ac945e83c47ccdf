/*
 * Puts a serial port behind one shared record of requests that went unanswered, which every
 * family's probe sees in turn. Write refuses a frame already on the silent list; otherwise it
 * sends the frame and starts an echo filter over it. Read and ReadWait pass what arrives to Hear,
 * which counts only bytes that are not the echo. StartProbe, called between probes, moves the
 * finished probe's requests to the silent list when nothing was heard.
 */
#include "discovery/probe_line.h"

#include <algorithm>

namespace discovery {

void TProbeLine::StartProbe() {
  if (!mHeard) mSilent.insert(mSilent.end(), mWritten.begin(), mWritten.end());
  mWritten.clear();
  mHeard = false;
}

void TProbeLine::Write(const std::uint8_t* data, std::size_t count) {
  TFrame frame(data, data + count);
  if (std::find(mSilent.begin(), mSilent.end(), frame) != mSilent.end()) throw TRepeatedSilence{};
  mPort.Write(data, count);
  // Only a request that went out can have met silence.
  mWritten.push_back(frame);
  // The filter keeps a pointer into mLast's bytes, so it is made only after the frame has moved
  // into mLast.
  mLast = std::move(frame);
  mEcho.emplace(mLast.data(), mLast.size());
}

void TProbeLine::Hear(const std::uint8_t* parBytes, std::size_t parCount) {
  if (parCount == 0 || mHeard) return;
  // Before any write there is no request to echo, so any byte counts as heard.
  if (!mEcho) {
    mHeard = true;
    return;
  }
  std::vector<std::uint8_t> answer;
  mEcho->Take(parBytes, parCount, answer);
  mHeard = !answer.empty();
}

std::size_t TProbeLine::Read(std::uint8_t* buffer, std::size_t count) {
  const std::size_t n = mPort.Read(buffer, count);
  Hear(buffer, n);
  return n;
}

std::size_t TProbeLine::ReadWait(std::uint8_t* buffer, std::size_t count, int waitMs) {
  const std::size_t n = mPort.ReadWait(buffer, count, waitMs);
  Hear(buffer, n);
  return n;
}

}  // namespace discovery
