#pragma once
// Texts both engines give for the same outcome of an exchange.

namespace protocol {

inline constexpr const char* kNoResponseText = "Няма отговор!";
inline constexpr const char* kWaitText = "Изчакайте за отговор!";
inline constexpr const char* kCommandErrorText = "Грешка в командата!";

}  // namespace protocol
