#pragma once
// What came back for a request, judged the same way by both engines before any frame is looked at:
// nothing at all, only the device's wait bytes, its refusal byte (the first byte after any wait
// bytes), or something that has to be judged as a frame.
#include <cstddef>
#include <cstdint>

#include "model/fp_result.h"

namespace protocol {

enum class TReplyKind { Nothing, OnlyWait, Refusal, Frame };

struct TReplyClass {
  TReplyKind Kind;
  std::size_t Start;  // the first byte that is not a wait byte (the count when there is none)
};

TReplyClass ClassifyReply(const std::uint8_t* parBuffer, std::size_t parCount, std::uint8_t parWaitByte,
                          std::uint8_t parRefusalByte);

// For a reply that holds no frame: its result type and text (no answer, wait, refusal). A frame
// leaves the result alone and gives false.
bool ReportFramelessReply(TReplyKind parKind, model::TFpResult& Result);

}  // namespace protocol
