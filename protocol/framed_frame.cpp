/*
 * Builds and checks frames of the framed protocol. BuildRequest lays out a request and writes its
 * checksum. ReplyIsValid checks a reply field by field, and Parts locates its data and six status
 * bytes. The LEN byte holds 0x20 plus the postamble's offset from the preamble, so the checksum
 * helpers find both the summed range and the four checksum bytes from LEN alone. One stateless
 * framing object serves every driver.
 */
#include "protocol/framed_frame.h"

#include <cstring>

#include "model/errors.h"
#include "protocol/exchange_texts.h"

namespace protocol {

namespace {

constexpr std::uint8_t kPreamble = 0x01;
constexpr std::uint8_t kPostamble = 0x05;
constexpr std::uint8_t kSeparator = 0x04;
constexpr std::uint8_t kTerminator = 0x03;
constexpr std::uint8_t kLengthBase = 0x20;
constexpr std::uint8_t kSequenceBase = 0x20;
constexpr std::uint8_t kChecksumBase = 0x30;

// A reply frame: 01 LEN SEQ CMD 04 S0..S5 05 CS*4 03 around the data.
constexpr std::size_t kReplyOverhead = 17;
constexpr std::size_t kStatusByteCount = 6;

// Sums from LEN through the postamble. For a request with 2 data bytes, LEN is 0x26, so the sum
// runs over bytes 1 to 6, and byte 6 is the postamble.
std::uint32_t FrameChecksum(const std::uint8_t* parBuffer, std::size_t parStart) {
  std::size_t last = parStart + (parBuffer[parStart + 1] - kLengthBase);
  return RangeChecksum(parBuffer, parStart + 1, static_cast<std::ptrdiff_t>(last));
}

std::uint32_t ReadFrameChecksum(const std::uint8_t* parBuffer, std::size_t parStart) {
  // The checksum starts right after the postamble and is read most significant byte first,
  // matching EncodeChecksum's layout.
  std::size_t at = parStart + (parBuffer[parStart + 1] - kLengthBase) + 1;
  return (std::uint32_t{parBuffer[at]} << 24) | (std::uint32_t{parBuffer[at + 1]} << 16) |
         (std::uint32_t{parBuffer[at + 2]} << 8) | std::uint32_t{parBuffer[at + 3]};
}

// Works on a frame at offset 0 whose LEN and postamble are already in place.
void WriteFrameChecksum(std::uint8_t* parBuffer) {
  std::uint32_t cs = FrameChecksum(parBuffer, 0);
  std::size_t at = static_cast<std::size_t>(parBuffer[1] - kLengthBase) + 1;
  parBuffer[at] = static_cast<std::uint8_t>(cs >> 24);
  parBuffer[at + 1] = static_cast<std::uint8_t>(cs >> 16);
  parBuffer[at + 2] = static_cast<std::uint8_t>(cs >> 8);
  parBuffer[at + 3] = static_cast<std::uint8_t>(cs);
}

}  // namespace

bool StatusBlockIsSound(const std::uint8_t* parSeparator, std::size_t parStatusCount) {
  if (parSeparator[0] != kSeparator) return false;
  for (std::size_t i = 1; i <= parStatusCount; ++i)
    if ((parSeparator[i] & 0x80) == 0) return false;
  return true;
}

// Example: sum 0x12AB with base 0x30 gives bytes 31h 32h 3Ah 3Bh, so the value is 0x31323A3B.
std::uint32_t EncodeChecksum(std::uint16_t parSum, std::uint8_t parBase) {
  std::uint32_t value = 0;
  for (int shift = 12; shift >= 0; shift -= 4)
    value = (value << 8) | static_cast<std::uint8_t>(parBase + ((parSum >> shift) & 0x0F));
  return value;
}

std::uint32_t RangeChecksum(const std::uint8_t* parBuffer, std::size_t parFrom, std::ptrdiff_t parTo) {
  std::uint16_t sum = 0;  // wraps modulo 0x10000 as the device's sum does
  // Both ends are inclusive. parTo is signed so that a range ending before parFrom leaves the loop
  // without running.
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(parFrom); i <= parTo; ++i)
    sum = static_cast<std::uint16_t>(sum + parBuffer[i]);
  return EncodeChecksum(sum, kChecksumBase);
}

const TReadRules& TStatusBlockFraming::Rules() const {
  // The device needs 200 ms to take a frame in before it starts answering.
  static constexpr TReadRules kRules{.PauseAfterWriteMs = 200,
                                     .ReplyBufferSize = 1001,
                                     .LongReplyFails = true,
                                     .DropWaitBytes = true,
                                     .WaitPasses = 1,
                                     .PauseBetweenPassesMs = 0,
                                     .SpoiledReplyKeepsText = false};
  return kRules;
}

std::size_t TFramedFraming::BuildRequest(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                         const std::string& parData) const {
  const std::size_t n = parData.size();
  // The check comes before the buffer is touched. The limit of 219 keeps LEN at most 0x20+4+219 =
  // 255, which fits in a byte.
  if (n > MaxRequestData()) throw model::ERuvexError(RequestTooLongText(n, MaxRequestData()));
  std::memset(parBuffer, 0, kFrameBufferSize);
  parBuffer[0] = kPreamble;
  parBuffer[1] = static_cast<std::uint8_t>(kLengthBase + 4 + n);
  // The cast keeps only the low byte of 0x20 plus the sequence number.
  parBuffer[2] = static_cast<std::uint8_t>(kSequenceBase + parSequenceNo);
  parBuffer[3] = parCommand;
  std::memcpy(parBuffer + 4, parData.data(), n);
  parBuffer[4 + n] = kPostamble;
  // Writes the four checksum bytes at 5+n through 8+n, after the postamble.
  WriteFrameChecksum(parBuffer);
  parBuffer[9 + n] = kTerminator;
  // The frame is n+10 bytes: four header bytes, the data, the postamble, four checksum bytes and
  // the terminator. At most 229 bytes, it fits the 256-byte buffer.
  return n + 10;
}

bool TFramedFraming::ReplyIsValid(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                  int parSequenceNo, const TControlBytes&) const {
  const std::size_t s = parStart;
  // A count at or before the start gives length 0, which fails the length check below.
  const std::size_t len = parCount > parStart ? parCount - parStart : 0;
  // Anything shorter cannot carry the status bytes. A request is framed alike, so the separator and
  // the status bytes (bit 7 always set) are what tell a reply from an echo of a request.
  bool ok = len >= kReplyOverhead;
  // LEN must give the postamble's offset, len-6. For 3 data bytes, len is 20 and LEN is 0x2E. The
  // first test keeps the subtraction from wrapping.
  ok = ok && parBuffer[s + 1] >= kLengthBase && std::size_t(parBuffer[s + 1] - kLengthBase) == len - 6;
  ok = ok && parBuffer[s] == kPreamble;
  // A frame carrying another sequence number, such as a stale reply, is rejected here.
  ok = ok && parBuffer[s + 2] == static_cast<std::uint8_t>(kSequenceBase + parSequenceNo);
  ok = ok && parBuffer[s + len - 1] == kTerminator;
  ok = ok && parBuffer[s + len - 6] == kPostamble;
  // The separator sits at len-13 and the status bytes at len-12 through len-7.
  ok = ok && StatusBlockIsSound(parBuffer + s + len - 7 - kStatusByteCount, kStatusByteCount);
  // The checksum is compared last, once LEN is known to agree with len, so its reads stay inside
  // the frame.
  ok = ok && FrameChecksum(parBuffer, s) == ReadFrameChecksum(parBuffer, s);
  return ok;
}

bool TFramedFraming::ReplyAnswers(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t,
                                  std::uint8_t parCommand, const TControlBytes&) const {
  // The command byte sits at offset 3. A device resending its last message carries that message's
  // command, not the one just sent.
  return parBuffer[parStart + 3] == parCommand;
}

std::optional<TReplyParts> TFramedFraming::Parts(const std::uint8_t* parBuffer, std::size_t parStart,
                                                 std::size_t parCount) const {
  // Parts does not validate the frame. With start 0 and count 20, the data is bytes 4 to 6 and the
  // status bytes are 8 to 13.
  if (parCount < parStart + kReplyOverhead) return std::nullopt;
  return TReplyParts{.Data = parBuffer + parStart + 4,
                     .DataLength = parCount - parStart - kReplyOverhead,
                     .Status = parBuffer + parCount - 12,
                     .StatusCount = kStatusByteCount};
}

const TFramedFraming& FramedFraming() {
  // A function-local static, built once on first use; that first initialization is thread-safe.
  static const TFramedFraming kFraming;
  return kFraming;
}

}  // namespace protocol
