/*
 * Sorts raw reply bytes before any frame is parsed. Leading wait bytes are skipped and the first
 * other byte decides the kind. ReportFramelessReply turns the three frameless kinds into a result
 * type and text.
 */
#include "protocol/reply_class.h"

#include "protocol/exchange_texts.h"

namespace protocol {

TReplyClass ClassifyReply(const std::uint8_t* parBuffer, std::size_t parCount, std::uint8_t parWaitByte,
                          std::uint8_t parRefusalByte) {
  if (parCount == 0) return {TReplyKind::Nothing, 0};
  std::size_t s = 0;
  while (s < parCount && parBuffer[s] == parWaitByte) ++s;
  if (s == parCount) return {TReplyKind::OnlyWait, s};
  // Only the first byte after the wait bytes is compared with the refusal byte.
  return {parBuffer[s] == parRefusalByte ? TReplyKind::Refusal : TReplyKind::Frame, s};
}

bool ReportFramelessReply(TReplyKind parKind, model::TFpResult& Result) {
  switch (parKind) {
    case TReplyKind::Nothing:
      Result.ResultType = model::fprNoResponse;
      Result.ResultText = kNoResponseText;
      return true;
    case TReplyKind::OnlyWait:
      Result.ResultType = model::fprWait;
      Result.ResultText = kWaitText;
      return true;
    case TReplyKind::Refusal:
      Result.ResultType = model::fprCommandError;
      Result.ResultText = kCommandErrorText;
      return true;
    case TReplyKind::Frame: break;
  }
  return false;
}

}  // namespace protocol
