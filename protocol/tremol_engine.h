#pragma once
// The Tremol engine: the exchange loop over Tremol's framing (protocol/tremol_frame.h) and the
// judging of its two replies, an acknowledgement's status characters and a data frame's text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "driver/fp_basic.h"
#include "protocol/exchange_engine.h"
#include "protocol/tremol_frame.h"

namespace protocol {

using driver::TFpResult;
using driver::TFpResultPtr;
using model::TDateTime;

// One row of a status-character table: its text and what it means.
struct TStatusCharacter {
  const char* Text;
  model::TStatusMeaning Meaning = model::TStatusMeaning::None;
};

class TFpTremolEngine : public TFpExchangeEngine {
public:
  using driver::TFpBasic::SendCommand;

  static constexpr std::size_t kFrameBufferSize = protocol::kFrameBufferSize;
  static constexpr std::size_t kMaxRequestData = TTremolFraming::kMaxRequestData;

  // 17: the frame in [parStart, parCount): an acknowledgement's status or a data frame's text.
  void ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                     TFpResult& Result) override;

  // ---- protocol pieces, public for tests ----
  static std::array<std::uint8_t, 2> CalcChecksum(const std::uint8_t* parBytes, std::size_t parCount) {
    return TTremolFraming::Checksum(parBytes, parCount);
  }
  // The request frame in a zero-filled kFrameBufferSize buffer; its length (n + 7). parData is
  // already in the ANSI code page. Throws model::ERuvexError beyond kMaxRequestData bytes.
  static std::size_t BuildFrame(std::uint8_t* parBuffer, int parSequenceNo, std::uint8_t parCommand,
                                const std::string& parData) {
    return TTremolFraming::Build(parBuffer, parSequenceNo, parCommand, parData);
  }
  // Judges the c bytes read for the request with that sequence number.
  void ParseAnswer(const std::uint8_t* parBuffer, std::size_t parCount, int parSequenceNo, TFpResult& Result) {
    JudgeReply(parBuffer, parCount, parSequenceNo, std::nullopt, Result);
  }
  // Status characters a (device state) and b (outcome of the command) of an acknowledgement.
  void DecodeAnswerStatus(std::uint8_t parStatusA, std::uint8_t parStatusB, TFpResult& Result) const;

protected:
  explicit TFpTremolEngine(const support::TContext& parContext);

  // A pause in milliseconds from the settings; 20 when there are no settings or the key holds no number.
  int SettingPauseMs(const char* key) const;

  TControlBytes ControlBytes() const override;
  // On a TCP connection: the LAN password line when one is set, then the readiness ping 09h. A busy
  // device is asked again as a wait byte would be waited out; one that waits for its password, is
  // serving another connection or took a wrong password refuses the connection.
  void GreetLine() override;
  // The device needs a moment between requests (settings key SleepBeforeCommand).
  void BeforeRequest() override { Pause(SettingPauseMs("SleepBeforeCommand")); }
  void TakeReply(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount, TFpResult& Result) override;

  // The status characters "0", "1", ... of an acknowledgement; "???" past the end.
  std::span<const TStatusCharacter> mStateTexts;
  std::span<const TStatusCharacter> mOutcomeTexts;

private:
  static TStatusCharacter StatusCharacter(std::span<const TStatusCharacter> parRows, std::uint8_t parCharacter);
};

}  // namespace protocol
