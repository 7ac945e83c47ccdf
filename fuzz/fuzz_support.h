#pragma once
// What every fuzz target shares: the invariant check that stops the run with a clear report, the
// process-wide services a driver needs (settings, a log that writes nothing, virtual time), and an
// in-memory serial port whose device answers each request with bytes the target makes up.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "driver/fp_basic.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_serial_port.h"
#include "fakes/temp_dir.h"
#include "model/fp_result.h"
#include "model/fp_util.h"
#include "model/text.h"
#include "support/logger.h"
#include "support/context.h"
#include "support/logger.h"
#include "support/settings.h"

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// A folder of its own for a target that needs files, with a trailing separator, removed when the
// process ends. Prefers a memory file system: saving syncs files to the disk, which would dominate
// the run.
inline const std::string& ScratchFolder(const char* parName) {
  static const fakes::TTempDir folder(std::string("fuzz-") + parName, std::filesystem::is_directory("/dev/shm")
                                                                          ? std::filesystem::path("/dev/shm")
                                                                          : std::filesystem::temp_directory_path());
  static const std::string path = folder.Path() + "/";
  return path;
}

// An invariant that failed: print it and abort, which libFuzzer records as a crash with its input.
[[noreturn]] inline void Fail(const char* file, int line, const std::string& what) {
  std::fprintf(stderr, "\n*** invariant broken at %s:%d: %s\n", file, line, what.c_str());
  std::abort();
}
#define FUZZ_CHECK(cond, what)                             \
  do {                                                     \
    if (!(cond)) ::fuzz::Fail(__FILE__, __LINE__, (what)); \
  } while (0)

// Reads the fuzz input front to back; past the end every read gives zeros / empty.
class TInput {
public:
  TInput(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  std::uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
  Bytes Rest() {
    Bytes rest(mData + mPos, mData + mSize);
    mPos = mSize;
    return rest;
  }
  std::string RestText() {
    std::string rest(reinterpret_cast<const char*>(mData) + mPos, mSize - mPos);
    mPos = mSize;
    return rest;
  }

private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mPos = 0;
};

inline bool IsDefinedResultType(model::TFpResultType t) { return t <= model::fprLongResponse; }

// Texts that reach Return.txt and the output file must be well-formed UTF-8 whatever a device sent.
inline void CheckResultTexts(const model::TFpResult& r) {
  FUZZ_CHECK(IsDefinedResultType(r.ResultType), "result type outside the defined kinds");
  for (const std::string* text : {&r.ResultText, &r.ResponseRaw, &r.FpModel, &r.FpNo, &r.FpMem, &r.StatusCode,
                                  &r.StatusText, &r.StatusErrors, &r.FpBonNo})
    FUZZ_CHECK(model::IsValidUtf8(*text), "result text is not valid UTF-8: " + *text);
  // Both text forms must build for any result (they go to Return.txt and the output file).
  const std::string shortForm = r.ToStringShort();
  const std::string longForm = r.ToString(0);
  FUZZ_CHECK(!shortForm.empty() && !longForm.empty(), "empty result text form");
}

// What a reply means before any frame in it: nothing at all, wait codes only, or a refusal after
// the wait codes. Returns where the frame starts, or npos when the reply is judged here.
inline std::size_t CheckBeforeFrame(const Bytes& parReply, const model::TFpResult& parResult, std::uint8_t parWait,
                                    std::uint8_t parNak) {
  std::size_t start = 0;
  while (start < parReply.size() && parReply[start] == parWait) ++start;
  if (parReply.empty()) {
    FUZZ_CHECK(parResult.ResultType == model::fprNoResponse && parResult.ResultText == "Няма отговор!", "empty reply");
    return std::string::npos;
  }
  if (start == parReply.size()) {
    FUZZ_CHECK(parResult.ResultType == model::fprWait && parResult.ResultText == "Изчакайте за отговор!",
               "wait codes only");
    return std::string::npos;
  }
  if (parReply[start] == parNak) {
    FUZZ_CHECK(parResult.ResultType == model::fprCommandError && parResult.ResultText == "Грешка в командата!",
               "refusal");
    return std::string::npos;
  }
  return start;
}

// A log that keeps count and writes nothing.
class TQuietLogger final : public support::ILog {
public:
  void Log(const std::string&) override { ++Count; }
  int Count = 0;
};

// Settings without a file, a quiet log and virtual time, for the drivers made with Context.
class TServices {
public:
  TServices() : Settings("/nonexistent/ruvex-fuzz.ini", "kassa1"), Context(&Settings, &Logger, &Clock, &Clock) {}
  fakes::FakeClock Clock;
  support::TPrgSettings Settings;
  TQuietLogger Logger;
  support::TContext Context;
};

// A reply of one or more chunks: the bytes are cut every parChunk bytes (0: one piece) and chunk i
// arrives after a pause taken from parDelays (two bits per chunk: 0, 200, 400 or 600 ms), so a
// reply may straddle read cycles or fall silent in the middle.
inline fakes::Reply Chunked(const Bytes& parBytes, std::size_t parChunk, std::uint8_t parDelays) {
  fakes::Reply reply;
  if (parBytes.empty()) return reply;
  if (parChunk == 0) parChunk = parBytes.size();
  for (std::size_t at = 0, i = 0; at < parBytes.size(); at += parChunk, ++i) {
    const int delay = ((parDelays >> ((i % 4) * 2)) & 3) * 200;
    const std::size_t end = std::min(parBytes.size(), at + parChunk);
    reply.push_back({delay, Bytes(parBytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  parBytes.begin() + static_cast<std::ptrdiff_t>(end))});
  }
  return reply;
}

// Each request is sent at most five times and every resend repeats it byte for byte (same sequence
// byte); the next request carries the next sequence number. The writes are grouped by the sequence
// byte at parSequenceAt.
inline void CheckTransmissions(const std::vector<Bytes>& parWrites, std::size_t parSequenceAt) {
  std::size_t groupStart = 0;
  for (std::size_t i = 0; i < parWrites.size(); ++i) {
    FUZZ_CHECK(parWrites[i].size() > parSequenceAt, "a request frame too short for its sequence byte");
    if (i > groupStart && parWrites[i][parSequenceAt] == parWrites[groupStart][parSequenceAt]) {
      FUZZ_CHECK(parWrites[i] == parWrites[groupStart], "a resend differs from the first transmission");
      FUZZ_CHECK(i - groupStart < 5, "more than five transmissions of one request");
      continue;
    }
    if (i > groupStart) {
      const int previous = parWrites[groupStart][parSequenceAt] - 0x20;
      const int next = parWrites[i][parSequenceAt] - 0x20;
      FUZZ_CHECK(next == (previous >= 200 ? 1 : previous + 1), "the sequence number did not advance by one");
    }
    groupStart = i;
  }
}

// An exchange path: a whole operation on a real driver over an in-memory port whose device answers
// every transmission with bytes from the input, after a few wait codes, cut into chunks that arrive
// late or straddle read cycles. Nothing may escape as an exception, every outcome is one an exchange
// can have, the texts stay valid UTF-8, and every request goes out at most five times, resent
// unchanged.
class TExchange {
public:
  // Reads which operation to run, how to cut and delay the replies and how many wait codes lead
  // them; the rest of the input is the device's side (Raw).
  explicit TExchange(TInput& parIn)
      : Choice(parIn.Byte()),
        Chunk(parIn.Byte()),
        Delays(parIn.Byte()),
        LeadingWait(parIn.Byte() % 4),
        Raw(parIn.Rest()) {
    Port.Open();
  }

  // Read in this order.
  const std::uint8_t Choice;
  const std::size_t Chunk;
  const std::uint8_t Delays;
  const std::size_t LeadingWait;
  const Bytes Raw;
  TServices Services;
  fakes::FakeSerialPort Port{Services.Clock};

  // The device: parBody(request) is the reply that follows the leading wait codes parWait.
  void AnswerWith(std::uint8_t parWait, std::function<Bytes(const Bytes&)> parBody) {
    Port.Responder = [this, parWait, body = std::move(parBody)](const Bytes& request) {
      Bytes reply(LeadingWait, parWait);
      const Bytes answer = body(request);
      reply.insert(reply.end(), answer.begin(), answer.end());
      return Chunked(reply, Chunk, Delays);
    };
  }

  // Operations 0 to 3 every driver has: status, status with the clock, the clock, closing a receipt;
  // parMore runs the others. A refusal (fprError) is an outcome only where parMayRefuse: a driver
  // that refuses a cash in/out of its own. parSequenceAt: where requests carry their sequence byte.
  void Run(driver::TFpBasic& parFp, unsigned parOperation, bool parMayRefuse, std::size_t parSequenceAt,
           const std::function<void(unsigned)>& parMore) {
    mMayRefuse = parMayRefuse;
    parFp.Init(&Port);
    try {
      switch (parOperation) {
        case 0: Check(parFp.GetStatus(false)); break;
        case 1: Check(parFp.GetStatus(true)); break;
        case 2: {
          const model::TDateTime t = parFp.GetDateTime();
          FUZZ_CHECK(t == 0 || (std::isfinite(t) && t > -693594 && t < 2958466), "a device clock outside the calendar");
          break;
        }
        case 3: Check(parFp.FiscalBonEnd()); break;
        default: parMore(parOperation); break;
      }
    } catch (const std::exception& e) {
      FUZZ_CHECK(false, std::string("a device reply raised instead of giving a result: ") + e.what());
    }
    CheckTransmissions(Port.Writes, parSequenceAt);
  }

  void Check(const driver::TFpResultPtr& parResult) const {
    CheckResultTexts(*parResult);
    switch (parResult->ResultType) {
      case model::fprOk:
      case model::fprStatusError:
      case model::fprNoResponse:
      case model::fprErrorInResponse:
      case model::fprCommandError:
      case model::fprWait:  // wait codes for longer than any report takes: the device is stuck
        return;
      case model::fprError:
        if (mMayRefuse) return;
        [[fallthrough]];
      default:
        FUZZ_CHECK(false, "an exchange ended in an outcome it cannot have: " +
                              model::TFpUtil::EnumToStr(parResult->ResultType));
    }
  }

private:
  bool mMayRefuse = false;
};

}  // namespace fuzz
