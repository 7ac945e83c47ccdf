/*
 * Formats the stale-reply message, showing sequence numbers as the bytes the frame carries.
 */
#include "protocol/exchange_texts.h"

#include <cstdio>

namespace protocol {

std::string StaleReplyText(std::uint8_t parCommand, int parStaleSequenceNo, int parSequenceNo) {
  char text[160];
  std::snprintf(text, sizeof text,
                "The device answered command %02Xh with sequence byte %02Xh by repeating an earlier reply; "
                "the request is sent again with sequence byte %02Xh",
                parCommand, 0x20 + parStaleSequenceNo, 0x20 + parSequenceNo);
  return text;
}

}  // namespace protocol
