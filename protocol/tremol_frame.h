#pragma once
// The frames of the Tremol protocol over the serial line or TCP:
//   request          02 LEN SEQ CMD data CS CS 0A      (LEN = 0x20 + 3 + n)
//   acknowledgement  06 SEQ A B CS CS 0A               (A = device state, B = outcome of the command)
//   data reply       02 LEN SEQ CMD data CS CS 0A
// CS CS: exclusive-or of every byte from LEN (or SEQ) to the end of the data, as two nibbles + 0x30,
// high nibble first. The bytes that open the two replies, the wait byte and the refusal byte come
// from the family's result table (TControlBytes). A reply is judged as soon as it holds what its
// start announces; wait bytes end a pass of reads.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/framing.h"

namespace protocol {

class TTremolFraming final : public IFraming {
public:
  // The length byte 0x20 + 3 + n must stay within one byte.
  static constexpr std::size_t kMaxRequestData = 0xFF - 0x20 - 3;

  // Exclusive-or of the bytes, as two characters 0x30 + nibble, high nibble first.
  static std::array<std::uint8_t, 2> Checksum(const std::uint8_t* parBytes, std::size_t parCount);
  // The request frame (n + 7 bytes); see IFraming::BuildRequest.
  static std::size_t Build(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                           const std::string& parData);

  const TReadRules& Rules() const override;
  std::size_t MaxRequestData() const override { return kMaxRequestData; }
  std::size_t BuildRequest(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                           const std::string& parData) const override {
    return Build(parBuffer, parSequenceNo, parCommand, parData);
  }
  bool ReplyIsComplete(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                       const TControlBytes& parControl) const override;
  bool ReplyIsValid(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, int parSequenceNo,
                    const TControlBytes& parControl) const override;
  // An acknowledgement answers whatever was sent; a data frame names its command.
  bool ReplyAnswers(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, std::uint8_t parCommand,
                    const TControlBytes& parControl) const override;
};

const TTremolFraming& TremolFraming();

}  // namespace protocol
