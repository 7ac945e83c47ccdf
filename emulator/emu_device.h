#pragma once
// One emulated device on one line: cuts requests out of the bytes received, answers each through
// its personality, sends its last message again for a repeated request instead of acting twice
// (by the family's rule for sequence bytes), and applies the fault plan. Output comes back as
// timed chunks; the server loop does the waiting.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/fault_plan.h"
#include "emulator/personality.h"

namespace emulator {

struct TOutChunk {
  int DelayMs = 0;  // pause before these bytes go out
  std::string Bytes;
  bool HangUp = false;  // then the device closes the connection
};

class ESettingsError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// How the session behaves beyond what the personality decides.
struct TEmuSettings {
  // Device: each family's own rule for a repeated sequence byte. Frame: only the same whole frame
  // again is a repeat, on every family.
  enum class TRepeatRule { Device, Frame };
  TRepeatRule Repeat = TRepeatRule::Device;
  // The request the device took in last before it started: sequence byte and command, no data.
  struct TLastRequest {
    int Seq = 0, Command = 0;
  };
  std::optional<TLastRequest> LastRequest;
  // The line echoes: every request frame comes back unchanged before the device answers.
  bool Echo = false;
  // Instant: answers at once. Device: takes about as long as a real device (see device_time.h).
  enum class TTiming { Instant, Device };
  TTiming Timing = TTiming::Instant;
  // Under device timing, the speed of a serial line in bits per second; 0: not paced (TCP).
  int LineBaud = 0;
};

class TOutTimeline;

class TEmuDevice {
public:
  using TJournal = std::function<void(const std::string& line)>;

  // A partial request older than this is a leftover (a probe in another protocol, a torn write).
  static constexpr std::int64_t kStaleMs = 300;

  // Throws EFaultRuleError when a fault means nothing to this family, ESettingsError when the last
  // request's command does not fit the family's frame.
  TEmuDevice(std::unique_ptr<IPersonality> personality, TFaultPlan faults, TJournal journal = {},
             TEmuSettings settings = {});

  // Under device timing each journal line of a request the device took in ends with
  // " device-ms=N": the device's own time for it, from the request's first byte until its last
  // output left (or until it finished, when nothing went out).
  std::vector<TOutChunk> Feed(std::string_view bytes, std::int64_t nowMs);
  // A new connection: bytes of an unfinished request are dropped.
  void ResetLine() { mPending.clear(); }
  // Whether the device holds no part of a request.
  bool Idle() const { return mPending.empty(); }

private:
  // What the device does about one frame, before timing: chunks as the fault plan shapes them,
  // the first pause counted from the moment the device answers.
  struct TAnswer {
    std::string Line;  // the journal line
    std::vector<TOutChunk> Chunks;
    bool TakenIn = true;  // false for a lost request: the device never saw it
    bool Echo = false;    // the frame comes back first (fault echo-reply)
    bool HangUp = false;  // the device closes the connection instead of answering
    TCommandClass Busy = TCommandClass::Read;
  };

  TAnswer Answer(const TRequest& request);
  void Schedule(const std::string& bytes, const std::vector<TFaultRule>& faults, std::vector<TOutChunk>& out) const;
  // Lays one answer out in device time; returns the device's time for it in milliseconds.
  std::int64_t Time(const TAnswer& answer, const std::string& frame, bool echo, std::int64_t firstByteUs,
                    TOutTimeline& timeline) const;
  void Journal(const std::string& line) const;
  bool IsRepeat(const TRequest& request) const;

  std::unique_ptr<IPersonality> mPersonality;
  TFaultPlan mFaults;
  TJournal mJournal;
  TEmuSettings mSettings;
  std::string mPending;
  std::int64_t mLastByteMs = 0;
  // When the first byte of mPending reached the device, in microseconds of the caller's clock.
  std::int64_t mFirstByteUs = 0;
  // The last request the device carried out and the message it answered with: a repeat gets that
  // message again, byte for byte.
  struct TLastExchange {
    TRequest Request;
    TReply Reply;
  };
  std::optional<TLastExchange> mLast;
  // What went out last: a line that echoes (a terminal left in echo mode) hands it back, and a
  // classic reply reads as a well-formed request, so the device must not act on it.
  std::string mLastSent;
};

// "seq=22 cmd=5A data=312C31" and the markers that follow it.
std::string JournalLine(const TRequest& request);
std::string HexBytes(std::string_view bytes);

}  // namespace emulator
