#pragma once
// The texts the engines put into a result for what the device did (or did not) answer, in one
// place: every family reports the same outcome in the same words.
#include <cstddef>
#include <string>

namespace protocol {

inline constexpr const char* kNoResponseText = "Няма отговор!";
inline constexpr const char* kWaitText = "Изчакайте за отговор!";
inline constexpr const char* kCommandErrorText = "Грешка в командата!";
// The line breaks are single CRs, as the devices' own messages have them.
inline constexpr const char* kCashRefusedText =
    "Заявката е отказана. Това става, ако: \r• Касовата наличност е по-малка от заявения служебен износ."
    "\r• Има отворен фискален или служебен бон.";

// Request data that no frame of the family can carry: refused before anything is sent.
inline std::string RequestTooLongText(std::size_t parLength, std::size_t parLimit) {
  return "Данните на заявката са твърде дълги: " + std::to_string(parLength) + " байта при най-много " +
         std::to_string(parLimit) + " в един кадър!";
}

// A device that keeps talking past the reply buffer.
inline std::string ReplyTooLongText(std::size_t parLimit) {
  return "Отговорът на устройството надхвърля " + std::to_string(parLimit) + " байта!";
}

}  // namespace protocol
