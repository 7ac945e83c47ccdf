#pragma once
// The frames of the framed protocol (Daisy, Datecs A/B, Eltrade):
//   request  01 LEN SEQ CMD data 05 CS CS CS CS 03        (LEN = 0x20 + 4 + n)
//   response 01 LEN SEQ CMD data 04 S0..S5 05 CS CS CS CS 03 (LEN = 0x20 + 11 + n)
// Checksum: 16-bit sum from LEN through 05, sent as four nibbles + 0x30, most significant first.
// The Datecs family-C frame (datecs_c_frame.h) widens it and is read the same way.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/framing.h"

namespace protocol {

// Whether the separator (04h) stands at parSeparator and the parStatusCount status bytes after it
// all have bit 7 set, as every device of these families sends them.
bool StatusBlockIsSound(const std::uint8_t* parSeparator, std::size_t parStatusCount);
// A 16-bit value as four characters parBase + nibble, most significant first, in one 32-bit word.
std::uint32_t EncodeChecksum(std::uint16_t parSum, std::uint8_t parBase);
// The encoded sum of bytes parFrom..parTo (an empty range when parTo < parFrom), modulo 0x10000.
std::uint32_t RangeChecksum(const std::uint8_t* parBuffer, std::size_t parFrom, std::ptrdiff_t parTo);

// Where a reply keeps its data and its status bytes.
struct TReplyParts {
  const std::uint8_t* Data;
  std::size_t DataLength;
  const std::uint8_t* Status;
  std::size_t StatusCount;
};

// The framings whose replies end in a block of status bytes after 04h. A reply is judged once it is
// a valid frame (wait bytes are dropped as they come); a refusal is final at once.
class TStatusBlockFraming : public IFraming {
public:
  const TReadRules& Rules() const override;
  bool ReplyIsComplete(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                       const TControlBytes& parControl) const override {
    return ReplyIsValid(parBuffer, 0, parCount, parSequenceNo, parControl);
  }
  // The data and status bytes of the reply in [parStart, parCount); none when the bytes are too few
  // to hold a reply.
  virtual std::optional<TReplyParts> Parts(const std::uint8_t* parBuffer, std::size_t parStart,
                                           std::size_t parCount) const = 0;
};

class TFramedFraming final : public TStatusBlockFraming {
public:
  std::size_t MaxRequestData() const override { return 219; }
  std::size_t BuildRequest(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                           const std::string& parData) const override;
  bool ReplyIsValid(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, int parSequenceNo,
                    const TControlBytes& parControl) const override;
  bool ReplyAnswers(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, std::uint8_t parCommand,
                    const TControlBytes& parControl) const override;
  std::optional<TReplyParts> Parts(const std::uint8_t* parBuffer, std::size_t parStart,
                                   std::size_t parCount) const override;
};

const TFramedFraming& FramedFraming();

}  // namespace protocol
