#pragma once
// Some serial converters and USB ports hand every byte the host sends straight back. The bytes that
// come back at the start of an exchange and are exactly the request just written (whole, or as much
// of it as has come so far) are the line's echo, not the device's answer: this filter drops them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace driver {

class TEchoFilter {
public:
  // The request as written; it must outlive the filter.
  TEchoFilter(const std::uint8_t* parRequest, std::size_t parLength) : mRequest(parRequest), mLength(parLength) {}

  // Replaces parOut with the bytes that arrived less the echo. Bytes that still match the request
  // are held back; should a later byte differ, they were the device's after all and come out in
  // front of it.
  void Take(const std::uint8_t* parBytes, std::size_t parCount, std::vector<std::uint8_t>& parOut);
  // Whether the whole request came back.
  bool Echoed() const { return mEchoed; }

private:
  const std::uint8_t* mRequest;
  std::size_t mLength;
  std::size_t mMatched = 0;  // bytes of the request seen so far, while an echo is still possible
  bool mMatching = true;
  bool mEchoed = false;
};

}  // namespace driver
