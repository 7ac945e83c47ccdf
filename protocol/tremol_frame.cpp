/*
 * Builds Tremol request frames and judges the bytes read back. Build lays out start, length,
 * sequence, command, data, checksum and end, and Checksum serves both it and ReplyIsValid. A
 * reader first asks ReplyIsComplete whether the buffer holds all that its opening byte announces.
 * ReplyIsValid then checks length, end byte, sequence and checksum, and ReplyAnswers checks that a
 * data reply names the command sent. The reply bytes come in through TControlBytes rather than
 * being fixed here, and TremolFraming hands out one shared instance.
 */
#include "protocol/tremol_frame.h"

#include <algorithm>
#include <cstring>

#include "model/errors.h"
#include "protocol/exchange_texts.h"
#include "protocol/reply_class.h"

namespace protocol {

namespace {

constexpr std::uint8_t kRequestStart = 0x02;
constexpr std::uint8_t kFrameEnd = 0x0A;
constexpr std::uint8_t kLengthBase = 0x20;
constexpr std::uint8_t kSequenceBase = 0x20;
constexpr std::uint8_t kChecksumBase = 0x30;

}  // namespace

// The XOR of all parCount bytes is split into nibbles, each offset by 0x30, so both characters
// fall in 0x30-0x3F. Example: 23 21 60 XOR to 0x62, giving 0x36 0x32; no bytes give 0x30 0x30.
std::array<std::uint8_t, 2> TTremolFraming::Checksum(const std::uint8_t* parBytes, std::size_t parCount) {
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < parCount; ++i) x ^= parBytes[i];
  return {static_cast<std::uint8_t>(kChecksumBase + (x >> 4)), static_cast<std::uint8_t>(kChecksumBase + (x & 0x0F))};
}

std::size_t TTremolFraming::Build(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                  const std::string& parData) {
  const std::size_t n = parData.size();
  if (n > kMaxRequestData) throw model::ERuvexError(RequestTooLongText(n, kMaxRequestData));
  // The buffer must hold kFrameBufferSize bytes; it is zeroed whole, so every byte past the frame
  // is 0.
  std::fill(parBuffer, parBuffer + kFrameBufferSize, 0);
  parBuffer[0] = kRequestStart;
  // The length counts sequence, command and data: n = 0 gives 0x23, and n = kMaxRequestData (220)
  // gives 0xFF.
  parBuffer[1] = static_cast<std::uint8_t>(kLengthBase + 3 + n);
  // No range check here: 0x20 + parSequenceNo must stay within a byte.
  parBuffer[2] = static_cast<std::uint8_t>(kSequenceBase + parSequenceNo);
  parBuffer[3] = parCommand;
  std::memcpy(parBuffer + 4, parData.data(), n);
  // The checksum covers LEN through the last data byte, not the start byte. Example: sequence 1,
  // command 0x60 and no data give 02 23 21 60 36 32 0A, the 7 bytes returned.
  const auto checksum = Checksum(parBuffer + 1, 3 + n);
  parBuffer[4 + n] = checksum[0];
  parBuffer[5 + n] = checksum[1];
  parBuffer[6 + n] = kFrameEnd;
  return n + 7;
}

const TReadRules& TTremolFraming::Rules() const {
  // No pause after the write: the device's own pause (SleepBeforeCommand) comes before the request.
  static constexpr TReadRules kRules{.PauseAfterWriteMs = 0,
                                     .ReplyBufferSize = 256,
                                     .LongReplyFails = false,
                                     .DropWaitBytes = false,
                                     .WaitPasses = 5,
                                     .PauseBetweenPassesMs = 200,
                                     .SpoiledReplyKeepsText = true};
  return kRules;
}

bool TTremolFraming::ReplyIsComplete(const std::uint8_t* parBuffer, std::size_t parCount, int,
                                     const TControlBytes& parControl) const {
  const TReplyClass reply = ClassifyReply(parBuffer, parCount, parControl.Wait, parControl.Refusal);
  if (reply.Kind != TReplyKind::Frame) return true;  // nothing, only wait bytes or a refusal: judged as such
  const std::size_t s = reply.Start;
  const std::size_t r = parCount - s;
  const std::uint8_t start = parBuffer[s];
  // An acknowledgement is 7 bytes: start, SEQ, two status characters, two checksum characters and
  // the end byte.
  if (start == parControl.Ack) return r >= 7;
  if (start == parControl.Data) {
    if (r < 2) return false;
    // A length byte below 0x20 gives a negative body that no further byte can mend, so the reply
    // counts as complete; ReplyIsValid then rejects it because length - 4 is never negative.
    const int body = static_cast<int>(parBuffer[s + 1]) - kLengthBase;
    // A data frame whose LEN counts b bytes takes b + 4 bytes in all: the start, those b bytes,
    // two checksum characters and the end byte.
    return body < 0 || r >= static_cast<std::size_t>(body) + 4;
  }
  return true;  // garbage that no further byte can mend
}

bool TTremolFraming::ReplyIsValid(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                                  int parSequenceNo, const TControlBytes& parControl) const {
  const std::uint8_t* frame = parBuffer + parStart;
  const std::size_t length = parCount > parStart ? parCount - parStart : 0;
  if (length < 4) return false;
  const auto sequenceByte = static_cast<std::uint8_t>(kSequenceBase + parSequenceNo);
  const bool isAck = frame[0] == parControl.Ack;
  // For an acknowledgement the checksummed part is always the 3 bytes SEQ, A and B; for a data
  // frame the length byte gives it.
  const int body = isAck ? 3 : static_cast<int>(frame[1]) - kLengthBase;
  // The bytes from parStart to parCount must be exactly one frame; a trailing byte makes it
  // invalid.
  if (static_cast<int>(length) - 4 != body) return false;
  // A data frame holds at least its length, sequence and command bytes.
  if (!isAck && body < 3) return false;
  if (frame[length - 1] != kFrameEnd) return false;
  if (isAck) {
    if (frame[1] != sequenceByte) return false;
  } else if (frame[0] != parControl.Data || frame[2] != sequenceByte) {
    return false;
  }
  const auto checksum = Checksum(frame + 1, static_cast<std::size_t>(body));
  return frame[length - 3] == checksum[0] && frame[length - 2] == checksum[1];
}

bool TTremolFraming::ReplyAnswers(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t,
                                  std::uint8_t parCommand, const TControlBytes& parControl) const {
  // Offset 3 is the command byte of a data frame; ReplyIsValid accepts no frame shorter than 4
  // bytes.
  return parBuffer[parStart] != parControl.Data || parBuffer[parStart + 3] == parCommand;
}

const TTremolFraming& TremolFraming() {
  // A function-local static, built once on first use and shared by every caller.
  static const TTremolFraming kFraming;
  return kFraming;
}

}  // namespace protocol
