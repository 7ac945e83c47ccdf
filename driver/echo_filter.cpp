#include "driver/echo_filter.h"

namespace driver {

void TEchoFilter::Take(const std::uint8_t* parBytes, std::size_t parCount, std::vector<std::uint8_t>& parOut) {
  parOut.clear();
  std::size_t i = 0;
  while (mMatching && i < parCount) {
    if (parBytes[i] != mRequest[mMatched]) {
      // Not the echo: what was held back is the start of the device's answer.
      parOut.assign(mRequest, mRequest + mMatched);
      mMatching = false;
      break;
    }
    ++i;
    if (++mMatched == mLength) {
      mEchoed = true;
      mMatching = false;
    }
  }
  parOut.insert(parOut.end(), parBytes + i, parBytes + parCount);
}

}  // namespace driver
