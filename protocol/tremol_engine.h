#pragma once
// The Tremol request/reply protocol over the serial line or TCP:
//   request          02 LEN SEQ CMD data CS CS 0A      (LEN = 0x20 + 3 + n)
//   acknowledgement  06 SEQ A B CS CS 0A               (A = device state, B = outcome of the command)
//   data reply       02 LEN SEQ CMD data CS CS 0A
// CS CS: exclusive-or of every byte from LEN (or SEQ) to the end of the data, as two nibbles + 0x30,
// high nibble first. While working the device sends wait bytes; one byte refuses a request. The
// control bytes come from the family's result table, the texts of A and B from its tables.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "driver/echo_filter.h"
#include "driver/fp_basic.h"
#include "protocol/reply_class.h"

namespace protocol {

using driver::TFpResult;
using driver::TFpResultPtr;
using model::TDateTime;

// One row of a status-character table: its text and what it means.
struct TStatusCharacter {
  const char* Text;
  model::TStatusMeaning Meaning = model::TStatusMeaning::None;
};

class TFpTremolEngine : public driver::TFpSimple {
public:
  using driver::TFpBasic::SendCommand;

  static constexpr std::size_t kFrameBufferSize = 256;
  static constexpr std::size_t kReceiveBufferSize = 256;
  // The length byte 0x20 + 3 + n must stay within one byte.
  static constexpr std::size_t kMaxRequestData = 0xFF - 0x20 - 3;

  // 12: the exchange. Device-side failures go into Result; transport errors propagate.
  void SendCommand(std::uint8_t parCommand, const std::string& parData, TFpResult& Result, bool parFast) override;
  // 17: the frame in [parStart, parCount): an acknowledgement's status or a data frame's text.
  void ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                     TFpResult& Result) override;

  // ---- protocol pieces, public for tests ----
  // Exclusive-or of the bytes, as two characters 0x30 + nibble, high nibble first.
  static std::array<std::uint8_t, 2> CalcChecksum(const std::uint8_t* parBytes, std::size_t parCount);
  // Writes the request frame into a zero-filled kFrameBufferSize buffer and returns its length (n + 7).
  // parData is already in the ANSI code page. Throws model::ERuvexError beyond kMaxRequestData bytes.
  static std::size_t BuildFrame(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                const std::string& parData);
  // Judges the c bytes read for the request with that sequence number.
  void ParseAnswer(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo, TFpResult& Result);
  // Status characters a (device state) and b (outcome of the command) of an acknowledgement.
  void DecodeAnswerStatus(std::uint8_t parStatusA, std::uint8_t parStatusB, TFpResult& Result) const;

protected:
  explicit TFpTremolEngine(const support::TContext& parContext);

  // A pause in milliseconds from the settings; 20 when there are no settings or the key holds no number.
  int SettingPauseMs(const char* key) const;

  // The status characters "0", "1", ... of an acknowledgement; "???" past the end.
  std::span<const TStatusCharacter> mStateTexts;
  std::span<const TStatusCharacter> mOutcomeTexts;

private:
  std::uint8_t ResultByte(model::TFpResultType parType) const;
  TReplyClass Classify(const std::uint8_t* parBuffer, std::size_t parCount) const;
  static TStatusCharacter StatusCharacter(std::span<const TStatusCharacter> parRows, std::uint8_t parCharacter);
  // Whether the r bytes from the frame start form one frame answering that sequence number.
  bool FrameIsValid(const std::uint8_t* parFrame, std::size_t parLength, int parSequenceNo) const;
  // Whether the bytes read so far hold everything the frame at their start announces.
  bool ReplyIsComplete(const std::uint8_t* parBuffer, std::size_t parCount) const;
  // One reply loop: reads until a complete answer, the wait bytes run out of passes, or silence.
  // Returns false, leaving Result untouched, when a valid data frame answers another command.
  // The line's echo of the request is dropped on the way.
  bool ReceiveAnswer(int parSequenceNo, std::uint8_t parCommand, driver::TEchoFilter& parEcho, TFpResult& Result,
                     bool parEarly);
  // One pass of reads into the buffer, until the bytes at its start are complete or a cycle of
  // reads stays silent; returns how many bytes it holds. Fixed: reads and pauses 50 ms after each.
  std::size_t ReadPassFixed(std::uint8_t* parBuffer, std::size_t parSize, driver::TEchoFilter& parEcho);
  // Early completion: waits on the line from the moment the fixed timing would start the pass, and
  // tells when the fixed timing would have judged the bytes.
  std::size_t ReadPassEarly(std::uint8_t* parBuffer, std::size_t parSize, driver::TEchoFilter& parEcho,
                            std::int64_t parPassStart, std::int64_t& parJudgedAt);
  static std::size_t TakeRead(driver::TEchoFilter& parEcho, const std::uint8_t* parChunk, std::size_t parGot,
                              std::uint8_t* parBuffer, std::size_t parCount, std::size_t parSize);
  // Whether the bytes, past any wait bytes, are a refusal or a valid frame for that sequence number.
  bool HoldsAnswer(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo) const;
  // Whether the bytes hold a valid data frame for that sequence number with another command byte.
  bool AnswersOtherCommand(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo,
                           std::uint8_t parCommand) const;
};

}  // namespace protocol
