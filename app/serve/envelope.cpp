#include "app/serve/envelope.h"

#include <cmath>

#include "model/text.h"

namespace serve {

namespace {

struct TFlagCode {
  const char* Piece;  // a piece of the flag's text in the device tables
  const char* Type;
  const char* Code;
};

// The device tables word the same condition alike across families; the first row whose piece the
// flag's text contains decides. A fault not named here is a general device error (E199).
const TFlagCode kFlagCodes[] = {
    {"Не се използва", "", ""},  // unused bits
    {"Резерв", "", ""},
    {"Малко хартия", "warning", "W301"},
    {"Няма хартия", "error", "E301"},
    {"Край на хартията", "error", "E301"},
    {"капак", "error", "E302"},
    {"Капак", "error", "E302"},
    {"печатащото устройство", "error", "E303"},
    {"Пълна ФП", "error", "E201"},
    {"Препълнена ФП", "error", "E201"},
    {"по–малко от 50 записа", "warning", "W201"},
    {"по-малко от 50 записа", "warning", "W201"},
    {"запис във ФП", "error", "E202"},
    {"Нулиран RAM", "error", "E104"},
    {"Синтактична грешка", "error", "E401"},
    {"Невалидна команда", "error", "E402"},
    {"Неразрешена команда", "error", "E404"},
    {"Грешна парола", "error", "E408"},
    {"Не са въведени дата и час", "error", "E103"},
    {"Препълване", "error", "E403"},
};

}  // namespace

TMessage Error(const std::string& parCode, const std::string& parText) { return {"error", parCode, parText}; }

nlohmann::ordered_json Envelope(const std::vector<TMessage>& parMessages) {
  nlohmann::ordered_json messages = nlohmann::ordered_json::array();
  bool ok = true;
  for (const TMessage& message : parMessages) {
    nlohmann::ordered_json item = {{"type", message.Type}};
    if (!message.Code.empty()) item["code"] = message.Code;
    item["text"] = message.Text;
    messages.push_back(std::move(item));
    if (message.Type == "error") ok = false;
  }
  return {{"ok", ok}, {"messages", std::move(messages)}};
}

std::vector<TMessage> FlagMessages(const std::vector<TStatusFlag>& parFlags) {
  std::vector<TMessage> messages;
  for (const TStatusFlag& flag : parFlags) {
    const TFlagCode* row = nullptr;
    for (const TFlagCode& candidate : kFlagCodes)
      if (flag.Text.find(candidate.Piece) != std::string::npos) {
        row = &candidate;
        break;
      }
    if (row && *row->Type == '\0') continue;
    if (row && (flag.IsForError || std::string(row->Type) == "warning"))
      messages.push_back({row->Type, row->Code, flag.Text});
    else if (flag.IsForError)
      messages.push_back(Error("E199", flag.Text));
    else
      messages.push_back({"info", "", flag.Text});
  }
  return messages;
}

std::vector<TMessage> OutcomeMessages(const TDeviceOutcome& parOutcome) {
  std::vector<TMessage> messages = FlagMessages(parOutcome.Flags);
  const std::string text = parOutcome.Text.empty() ? parOutcome.ResultType : parOutcome.Text;
  switch (parOutcome.Kind) {
    case TOutcomeKind::Ok: break;
    case TOutcomeKind::NotReached: messages.push_back(Error("E101", text)); break;
    case TOutcomeKind::NoAnswer:
      messages.push_back(Error(parOutcome.ResultType == "fprNoResponse" ? "E101" : "E107", text));
      break;
    case TOutcomeKind::Refused: {
      // A refusal the flags already explain needs no second error; one they do not gets E199.
      bool explained = false;
      for (const TMessage& message : messages) explained = explained || message.Type == "error";
      if (parOutcome.ClockRefused)
        messages.push_back(Error("E103", text));
      else if (!explained || !parOutcome.Text.empty())
        messages.push_back(Error("E199", text));
      break;
    }
  }
  return messages;
}

std::string IsoText(model::TDateTime parValue) {
  if (parValue == 0 || !std::isfinite(parValue)) return "0001-01-01T00:00:00";
  return model::FormatDateTime(parValue, "YYYY-MM-DDTHH:NN:SS");
}

}  // namespace serve
