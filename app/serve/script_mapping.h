#pragma once
// A request of the API as the receipt script the driver runs, checked whole against what the
// device family can do before anything is sent: a request that cannot be carried out completely
// gets its refusals and no script, so nothing is ever half-printed because of it.
#include <cstdint>
#include <string>
#include <vector>

#include "app/serve/api_models.h"
#include "app/serve/envelope.h"
#include "app/serve/family_caps.h"

namespace serve {

struct TMappedJob {
  std::vector<TMessage> Refusals;  // non-empty: do not send anything
  std::string Script;              // lines separated by CR LF
  std::int64_t TotalCents = 0;     // receipts: the sum of the sales
};

TMappedJob MapReceipt(const TReceipt& parReceipt, const TFamilyCaps& parCaps, bool parReversal);
TMappedJob MapTransfer(const TTransfer& parTransfer, const TFamilyCaps& parCaps, bool parWithdraw);
TMappedJob MapClock(const TClockSetting& parSetting, const TFamilyCaps& parCaps);
TMappedJob MapReport(bool parZeroing);

// The script that voids the receipt open on the device.
const char* const kCancelScript = "FiscalBonCancel";

}  // namespace serve
