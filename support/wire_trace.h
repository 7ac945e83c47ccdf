#pragma once
// The wire trace: every exchange with a device, byte for byte, in a file of its own beside the log
// (ruvex.trace), for a support request about a device that does not behave as expected. Off by
// default; the service can switch it while it runs.
#include <atomic>
#include <mutex>
#include <string>

#include "platform/files.h"

namespace support {

class ITrace {
public:
  virtual ~ITrace() = default;
  // Checked before anything of an exchange is formatted: an exchange with the trace off costs this
  // one load.
  virtual bool On() const = 0;
  // Whole lines, CR LF after each; never throws (a trace that cannot be written must not stop a
  // receipt).
  virtual void Write(const std::string& parLines) = 0;
};

// The trace file; it rolls over as the log does (settings TraceMaxKB, TraceKeep).
class TTraceFile final : public ITrace {
public:
  TTraceFile(std::string parFileName, platform::TRollOver parRoll, bool parOn)
      : mFileName(std::move(parFileName)), mRoll(parRoll), mOn(parOn) {}
  bool On() const override { return mOn.load(std::memory_order_relaxed); }
  void SetOn(bool parOn) { mOn.store(parOn, std::memory_order_relaxed); }
  void Write(const std::string& parLines) override;
  const std::string& FileName() const { return mFileName; }

private:
  std::string mFileName;
  platform::TRollOver mRoll;
  std::atomic<bool> mOn;
  std::mutex mWriting;
};

}  // namespace support
