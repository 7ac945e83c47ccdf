#pragma once
// The frame of the Datecs devices of protocol family C. It widens the framed protocol's: four-character
// length, command and checksum fields and eight status bytes.
//   request 01 LEN*4 SEQ CMD*4 data 05 CS*4 03                 (LEN = 0x20 + 10 + n)
//   reply   01 LEN*4 SEQ CMD*4 data 04 S0..S7 05 CS*4 03       (LEN = 0x20 + 19 + n)
// A four-character field is a 16-bit value as four nibbles + 0x30, most significant first; the
// checksum is the framed protocol's sum from LEN through 05.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/framed_frame.h"

namespace protocol {

class TDatecsCFraming final : public TStatusBlockFraming {
public:
  // The 256-byte frame buffer less the 16 bytes of framing.
  std::size_t MaxRequestData() const override { return 240; }
  std::size_t BuildRequest(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                           const std::string& parData) const override;
  bool ReplyIsValid(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, int parSequenceNo,
                    const TControlBytes& parControl) const override;
  bool ReplyAnswers(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, std::uint8_t parCommand,
                    const TControlBytes& parControl) const override;
  std::optional<TReplyParts> Parts(const std::uint8_t* parBuffer, std::size_t parStart,
                                   std::size_t parCount) const override;
};

const TDatecsCFraming& DatecsCFraming();

}  // namespace protocol
