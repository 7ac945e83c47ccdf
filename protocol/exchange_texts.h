#pragma once
// Texts both engines give for the same outcome of an exchange.
#include <cstdint>
#include <string>

namespace protocol {

inline constexpr const char* kNoResponseText = "Няма отговор!";
inline constexpr const char* kWaitText = "Изчакайте за отговор!";
inline constexpr const char* kCommandErrorText = "Грешка в командата!";

// The log line for a request that the device answered with an earlier message; sequence numbers as
// the engines count them (the byte on the wire is 20h + the number).
std::string StaleReplyText(std::uint8_t parCommand, int parStaleSequenceNo, int parSequenceNo);

}  // namespace protocol
