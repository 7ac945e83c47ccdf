#pragma once
// The reply envelope of every printer operation ({"ok", "messages"} and the fields of each
// variant), and the messages a device outcome turns into.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/serve/device_jobs.h"

namespace serve {

struct TMessage {
  std::string Type;  // "info", "warning" or "error"
  std::string Code;  // E... or W...; empty: left out of the JSON
  std::string Text;
};

TMessage Error(const std::string& parCode, const std::string& parText);

// {"ok": no message is an error, "messages": [...]}
nlohmann::ordered_json Envelope(const std::vector<TMessage>& parMessages);

// The status flags the device reported as messages: faults are errors with a standard code,
// warnings have a W code, the rest is information; flags the tables mark as unused are dropped.
std::vector<TMessage> FlagMessages(const std::vector<TStatusFlag>& parFlags);

// The flags, then the error that ended the job (none when it succeeded).
std::vector<TMessage> OutcomeMessages(const TDeviceOutcome& parOutcome);

// yyyy-MM-ddTHH:mm:ss; 0 (not set) as 0001-01-01T00:00:00.
std::string IsoText(model::TDateTime parValue);

// The fields of the receipt-info variant: number, device date-time, amount, fiscal-memory number.
void AddReceiptFields(nlohmann::ordered_json& parReply, const std::string& parNumber, model::TDateTime parDateTime,
                      std::int64_t parCents, const std::string& parFpMem);

}  // namespace serve
