/*
 * Lays out and checks the family C frame around the shared 256-byte buffer. BuildRequest writes a
 * request, and ReplyIsValid checks a reply found at parStart for its length, markers, sequence
 * byte, status block and checksum. ReplyAnswers then compares the command field, and Parts locates
 * the data and the eight status bytes. Each four-character field is made by EncodeChecksum with
 * base 0x30 and moved through a uint32 whose bytes PutField and GetField keep most significant
 * first.
 */
#include "protocol/datecs_c_frame.h"

#include <cstring>

#include "model/errors.h"
#include "protocol/exchange_texts.h"

namespace protocol {

namespace {

constexpr std::uint8_t kPreamble = 0x01;
constexpr std::uint8_t kPostamble = 0x05;
constexpr std::uint8_t kTerminator = 0x03;
constexpr std::uint8_t kLengthBase = 0x20;
constexpr std::uint8_t kSequenceBase = 0x20;
constexpr std::uint8_t kFieldBase = 0x30;
// 01, LEN*4, SEQ, CMD*4, 04, S0..S7, 05, CS*4, 03 around the reply data.
constexpr std::size_t kReplyOverhead = 25;
constexpr std::size_t kStatusByteCount = 8;

void PutField(std::uint8_t* parAt, std::uint32_t parEncoded) {
  parAt[0] = static_cast<std::uint8_t>(parEncoded >> 24);
  parAt[1] = static_cast<std::uint8_t>(parEncoded >> 16);
  parAt[2] = static_cast<std::uint8_t>(parEncoded >> 8);
  parAt[3] = static_cast<std::uint8_t>(parEncoded);
}

std::uint32_t GetField(const std::uint8_t* parAt) {
  return (std::uint32_t{parAt[0]} << 24) | (std::uint32_t{parAt[1]} << 16) | (std::uint32_t{parAt[2]} << 8) |
         std::uint32_t{parAt[3]};
}

// Only the low 16 bits of the value are encoded.
std::uint32_t EncodeField(std::size_t parValue) {
  return EncodeChecksum(static_cast<std::uint16_t>(parValue), kFieldBase);
}

}  // namespace

std::size_t TDatecsCFraming::BuildRequest(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                          const std::string& parData) const {
  const std::size_t n = parData.size();
  if (n > MaxRequestData()) throw model::ERuvexError(RequestTooLongText(n, MaxRequestData()));
  // Zeroing the whole buffer leaves no bytes of an earlier frame behind the new one.
  std::memset(parBuffer, 0, kFrameBufferSize);
  parBuffer[0] = kPreamble;
  // Example: for 3 data bytes, LEN encodes 0x2D. The data sit at 10..12, 05 at 13, the checksum at
  // 14..17 and 03 at 18, for 19 bytes (n + 16).
  PutField(parBuffer + 1, EncodeField(kLengthBase + 10 + n));
  parBuffer[5] = static_cast<std::uint8_t>(kSequenceBase + parSequenceNo);
  PutField(parBuffer + 6, EncodeField(parCommand));
  std::memcpy(parBuffer + 10, parData.data(), n);
  parBuffer[10 + n] = kPostamble;
  PutField(parBuffer + 11 + n, RangeChecksum(parBuffer, 1, static_cast<std::ptrdiff_t>(10 + n)));
  parBuffer[15 + n] = kTerminator;
  return n + 16;
}

bool TDatecsCFraming::ReplyIsValid(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                   int parSequenceNo, const TControlBytes&) const {
  const std::uint8_t* f = parBuffer + parStart;
  const std::size_t r = parCount > parStart ? parCount - parStart : 0;
  // Shorter frames have no room for the status bytes; the separator and the status bytes tell a
  // reply from an echo of a request.
  bool ok = r >= kReplyOverhead;
  // The length check runs first, so every later index stays inside the r bytes. LEN is 0x20 + r −
  // 6, which is 0x20 + 19 + n for r = n + 25.
  ok = ok && GetField(f + 1) == EncodeField(kLengthBase + r - 6);
  ok = ok && f[0] == kPreamble;
  ok = ok && f[5] == static_cast<std::uint8_t>(kSequenceBase + parSequenceNo);
  ok = ok && f[r - 1] == kTerminator;
  ok = ok && f[r - 6] == kPostamble;
  // The position handed over is the 04 separator, one byte before the status bytes that Parts
  // reports at r − 14.
  ok = ok && StatusBlockIsSound(f + r - 7 - kStatusByteCount, kStatusByteCount);
  ok = ok && GetField(f + r - 5) == RangeChecksum(f, 1, static_cast<std::ptrdiff_t>(r - 6));
  return ok;
}

bool TDatecsCFraming::ReplyAnswers(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t,
                                   std::uint8_t parCommand, const TControlBytes&) const {
  // Only the command field at offset 6 is compared; the frame is expected to have passed
  // ReplyIsValid.
  return GetField(parBuffer + parStart + 6) == EncodeField(parCommand);
}

std::optional<TReplyParts> TDatecsCFraming::Parts(const std::uint8_t* parBuffer, std::size_t parStart,
                                                  std::size_t parCount) const {
  if (parCount < parStart + kReplyOverhead) return std::nullopt;
  const std::size_t r = parCount - parStart;
  // Example: r = 30 gives 5 data bytes at 10..14, 04 at 15, status at 16..23, 05 at 24, checksum
  // at 25..28 and 03 at 29.
  return TReplyParts{.Data = parBuffer + parStart + 10,
                     .DataLength = r - kReplyOverhead,
                     .Status = parBuffer + parStart + r - 14,
                     .StatusCount = kStatusByteCount};
}

const TDatecsCFraming& DatecsCFraming() {
  // Built on first use and shared by every caller.
  static const TDatecsCFraming kFraming;
  return kFraming;
}

}  // namespace protocol
