#pragma once
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace support {

// The message as the log stores it: valid UTF-8 with CR, LF and TAB kept; control bytes and bytes
// that are no UTF-8 become \xHH (upper-case hex).
std::string LogText(std::string_view parMessage);

// Where progress and error lines go.
class ILog {
public:
  virtual ~ILog() = default;
  virtual void Log(const std::string& parMessage) = 0;
};

// Append-only log: "YYYY-MM-DD HH:MM:SS" CR LF message CR LF CR LF, UTF-8 without a mark. Entries
// written from several threads or processes at once follow one another whole; the file rolls over
// as parRoll says (none: it grows without bound).
class TLogger final : public ILog {
public:
  explicit TLogger(std::string parFileName, const platform::IClock& parClock = platform::SystemClock(),
                   platform::TRollOver parRoll = {})
      : mFileName(std::move(parFileName)), mClock(parClock), mRoll(parRoll) {}
  // Throws when the file cannot be opened or written (another writer holds it).
  void Log(const std::string& parMessage) override;
  const std::string& FileName() const { return mFileName; }

private:
  std::string mFileName;
  const platform::IClock& mClock;
  platform::TRollOver mRoll;
  std::mutex mWriting;
};

}  // namespace support
