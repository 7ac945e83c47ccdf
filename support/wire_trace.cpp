#include "support/wire_trace.h"

#include <exception>

namespace support {

void TTraceFile::Write(const std::string& parLines) {
  const std::lock_guard<std::mutex> lock(mWriting);
  try {
    platform::AppendRolling(mFileName, parLines, mRoll);
  } catch (const std::exception&) {
    // The exchange goes on; the log has the device's outcome either way.
  }
}

}  // namespace support
