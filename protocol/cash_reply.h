#pragma once
// The reply to a cash read, whichever family sent it: its first field says whether the device did
// it, the second is the cash in the drawer.
#include <string>
#include <vector>

#include "model/fp_result.h"
#include "model/text.h"

namespace protocol {

// Puts the cash into CashSum when the first field (fields split at parSeparator) is parDone; a reply
// without it becomes an error that shows the reply. A failed exchange is left as it is.
inline void TakeCashSum(model::TFpResult& parResult, const char* parSeparator, const char* parDone) {
  if (parResult.ResultType != model::fprOk) return;
  const std::vector<std::string> fields = model::SplitAll(parResult.ResponseRaw, parSeparator);
  if (fields.size() >= 2 && model::Trim(fields[0]) == parDone && !model::Trim(fields[1]).empty()) {
    parResult.CashSum = model::Trim(fields[1]);
    return;
  }
  parResult.ResultType = model::fprError;
  parResult.ResultText = "The device did not give its cash sum: \"" + parResult.ResponseRaw + "\"";
}

}  // namespace protocol
