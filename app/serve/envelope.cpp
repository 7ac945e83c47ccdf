/*
 * Turns a device job's outcome into the reply envelope of a printer operation. FlagMessages maps
 * each reported status flag through the code table to an error, warning or info message.
 * OutcomeMessages adds at most one further error for how the job ended. Envelope serialises the
 * list, with ok false as soon as any message is an error. IsoText and AddReceiptFields fill the
 * receipt-info fields of a reply.
 */
#include "app/serve/envelope.h"

#include <algorithm>
#include <cmath>

#include "model/fp_util.h"
#include "model/text.h"

namespace serve {

namespace {

using M = model::TStatusMeaning;

// One row of the code table: a condition, the message type it is reported as, and its code. An
// empty Type drops the flag altogether.
struct TMeaningCode {
  M Meaning;
  const char* Type;  // "": never reported
  const char* Code;
};

// The standard code of each condition a device reports; a fault not named here is a general device
// error (E199), anything else not named is information.
constexpr TMeaningCode kMeaningCodes[] = {
    {M::Unused, "", ""},
    {M::PaperLow, "warning", "W301"},
    {M::PaperOut, "error", "E301"},
    {M::CoverOpen, "error", "E302"},
    {M::PrinterFault, "error", "E303"},
    {M::HeadOverheated, "error", "E304"},
    {M::PowerLost, "error", "E305"},
    {M::CutterFault, "error", "E306"},
    {M::FiscalMemoryFull, "error", "E201"},
    {M::FiscalMemoryNearlyFull, "warning", "W201"},
    {M::FiscalMemoryWriteError, "error", "E202"},
    {M::FiscalMemoryReadError, "error", "E203"},
    {M::FiscalMemoryReadOnly, "error", "E204"},
    {M::FiscalMemoryMissing, "error", "E205"},
    {M::FiscalMemoryFault, "error", "E299"},
    {M::JournalFull, "error", "E206"},
    {M::JournalNearlyFull, "warning", "W202"},
    {M::LowBattery, "error", "E102"},
    {M::RamReset, "error", "E104"},
    {M::RamFault, "error", "E105"},
    {M::SyntaxError, "error", "E401"},
    {M::InvalidCommand, "error", "E402"},
    {M::CommandNotAllowed, "error", "E404"},
    {M::ConditionsNotMet, "error", "E405"},
    {M::WrongPassword, "error", "E408"},
    {M::ClockNotSet, "error", "E103"},
    {M::Overflow, "error", "E403"},
};

// Linear search in which the first matching row wins; nullptr means the meaning has no row, and
// both message builders then treat it as unlisted.
const TMeaningCode* CodeOf(M parMeaning) {
  for (const TMeaningCode& row : kMeaningCodes)
    if (row.Meaning == parMeaning) return &row;
  return nullptr;
}

// Whether each line of a refusal's text is an error already said: the framed families' refusal
// text is the texts of the flags that refused the command, one per line.
bool SaidByErrors(const std::string& parText, const std::vector<TMessage>& parMessages) {
  std::size_t start = 0;
  // Running while start <= size also checks the last line after the final newline. For "A\nB"
  // (size 3) it checks "A", then "B", then start becomes 4 and the loop ends. An empty text yields
  // one empty line and so returns true.
  while (start <= parText.size()) {
    const std::size_t end = std::min(parText.find('\n', start), parText.size());
    const std::string line = model::Trim(std::string_view(parText).substr(start, end - start));
    const auto said = [&](const TMessage& message) { return message.Type == "error" && message.Text == line; };
    // Blank lines are skipped after trimming; one non-blank line that matches no error's text
    // makes the whole refusal new.
    if (!line.empty() && std::none_of(parMessages.begin(), parMessages.end(), said)) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

TMessage Error(const std::string& parCode, const std::string& parText) { return {"error", parCode, parText}; }

nlohmann::ordered_json Envelope(const std::vector<TMessage>& parMessages) {
  nlohmann::ordered_json messages = nlohmann::ordered_json::array();
  bool ok = true;
  for (const TMessage& message : parMessages) {
    nlohmann::ordered_json item = {{"type", message.Type}};
    // The code key is left out when empty, and ordered_json keeps the keys in the order type,
    // code, text.
    if (!message.Code.empty()) item["code"] = message.Code;
    item["text"] = message.Text;
    messages.push_back(std::move(item));
    // Warnings and info leave ok true, and an empty list gives ok true with an empty array.
    if (message.Type == "error") ok = false;
  }
  return {{"ok", ok}, {"messages", std::move(messages)}};
}

std::vector<TMessage> FlagMessages(const std::vector<TStatusFlag>& parFlags) {
  std::vector<TMessage> messages;
  for (const TStatusFlag& flag : parFlags) {
    const TMeaningCode* row = CodeOf(flag.Meaning);
    // A row with an empty Type suppresses the flag before any other check.
    if (row && *row->Type == '\0') continue;
    // A listed warning keeps its W code whether or not the flag is for an error. A listed error
    // row is used only when the flag is for an error and otherwise falls through to info. An
    // unlisted flag for an error becomes E199.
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
  // Falling back to the result type's name gives every appended error some text.
  const std::string text =
      parOutcome.Text.empty() ? std::string(model::TFpUtil::EnumToStr(parOutcome.ResultType)) : parOutcome.Text;
  switch (parOutcome.Kind) {
    case TOutcomeKind::Ok: break;
    case TOutcomeKind::NotReached: messages.push_back(Error("E101", text)); break;
    case TOutcomeKind::NoAnswer:
      // Only the no-response result maps to E101; any other missing answer is E107.
      messages.push_back(Error(parOutcome.ResultType == model::fprNoResponse ? "E101" : "E107", text));
      break;
    case TOutcomeKind::Refused: {
      // A refusal the flags already explain needs no second error; one they do not gets E199. A
      // refusal whose text is a flag's own (a status read refused for paper out) is not said twice.
      const bool explained = std::any_of(messages.begin(), messages.end(),
                                         [](const TMessage& message) { return message.Type == "error"; });
      const bool repeated = explained && SaidByErrors(text, messages);
      const TMeaningCode* row = CodeOf(parOutcome.RefusalMeaning);
      // A clock refusal is always E103. Next, a refusal meaning with an error row adds that code
      // even when flag errors exist. Otherwise E199 is added only when the text is not merely
      // repeated flag texts and either no flag error explains it or the device gave text of its
      // own. So with flag errors present and empty device text, nothing is added.
      if (parOutcome.ClockRefused)
        messages.push_back(Error("E103", text));
      else if (row && std::string(row->Type) == "error")
        messages.push_back(Error(row->Code, text));
      else if (!repeated && (!explained || !parOutcome.Text.empty()))
        messages.push_back(Error("E199", text));
      break;
    }
  }
  return messages;
}

std::string IsoText(model::TDateTime parValue) {
  // Non-finite values also render as the placeholder instead of reaching the formatter.
  if (parValue == 0 || !std::isfinite(parValue)) return "0001-01-01T00:00:00";
  return model::FormatDateTime(parValue, "YYYY-MM-DDTHH:NN:SS");
}

void AddReceiptFields(nlohmann::ordered_json& parReply, const std::string& parNumber, model::TDateTime parDateTime,
                      std::int64_t parCents, const std::string& parFpMem) {
  parReply["receiptNumber"] = parNumber;
  parReply["receiptDateTime"] = IsoText(parDateTime);
  // For example, 12345 cents becomes 123.45.
  parReply["receiptAmount"] = static_cast<double>(parCents) / 100.0;  // JSON numbers are doubles
  parReply["fiscalMemorySerialNumber"] = parFpMem;
}

}  // namespace serve
