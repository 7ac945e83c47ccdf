#pragma once
// What the one exchange loop (protocol/exchange_engine.h) needs to know of a protocol's frames: how a
// request is framed, when the bytes read so far are to be judged, whether a reply is sound and
// whether it answers the command sent, and how the protocol's devices are read. Three framings
// implement it: the framed protocol (framed_frame.h), the Datecs family-C frame (datecs_c_frame.h)
// and Tremol's (tremol_frame.h). A framing holds no state: one object serves every driver.
#include <cstddef>
#include <cstdint>
#include <string>

namespace protocol {

// A request frame is written into a zero-filled buffer of this size.
inline constexpr std::size_t kFrameBufferSize = 256;

// The family's control bytes, from its result table. Ack and Data open Tremol's two kinds of reply
// (an acknowledgement, a data frame); the other framings leave them 0.
struct TControlBytes {
  std::uint8_t Wait = 0;
  std::uint8_t Refusal = 0;
  std::uint8_t Ack = 0;
  std::uint8_t Data = 0;
};

// How the devices of a protocol are read. The loop reads at the moments of the fixed timing (every
// 50 ms; ten empty reads in a row are silence) or, with early completion, as bytes arrive.
struct TReadRules {
  // Between writing a request and the first read: the device takes the frame in first.
  int PauseAfterWriteMs = 0;
  std::size_t ReplyBufferSize = 0;
  // A reply longer than the buffer: true ends the exchange with an error (each read takes whatever
  // the line holds); false judges the full buffer as it is (each read takes what still fits).
  bool LongReplyFails = false;
  // Wait bytes: dropped from the reply, each read of nothing but wait bytes granting more reads up
  // to the busy limit (true); or kept, so that a pass of reads that brings only wait bytes is
  // judged "busy" and followed by another pass PauseBetweenPassesMs later, up to WaitPasses (false).
  bool DropWaitBytes = false;
  int WaitPasses = 1;
  int PauseBetweenPassesMs = 0;
  // Whether a spoiled reply leaves the text an earlier attempt put into the result (as Tremol's
  // results have always shown it) rather than clearing it.
  bool SpoiledReplyKeepsText = false;
};

class IFraming {
public:
  virtual ~IFraming() = default;

  virtual const TReadRules& Rules() const = 0;
  // The most request data (in the code page of the wire) one frame carries.
  virtual std::size_t MaxRequestData() const = 0;
  // Writes the request frame into a buffer of kFrameBufferSize bytes (zero-filled first); returns its
  // length. Throws model::ERuvexError for data beyond MaxRequestData().
  virtual std::size_t BuildRequest(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                   const std::string& parData) const = 0;
  // Whether the parCount bytes kept so far are to be judged now: the reply is in, or no further byte
  // can mend it.
  virtual bool ReplyIsComplete(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                               const TControlBytes& parControl) const = 0;
  // Whether bytes [parStart, parCount) are exactly one reply frame for that sequence number.
  virtual bool ReplyIsValid(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                            int parSequenceNo, const TControlBytes& parControl) const = 0;
  // Whether the valid reply in [parStart, parCount) answers that command. A device that takes a
  // request for a resend of its last one answers with its last message unchanged: that message
  // answers another command.
  virtual bool ReplyAnswers(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                            std::uint8_t parCommand, const TControlBytes& parControl) const = 0;
};

}  // namespace protocol
