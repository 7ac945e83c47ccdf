#pragma once
// A request of the API as the typed operations a driver runs, checked whole against what the
// device family can do before anything is sent: a request that cannot be carried out completely
// gets its refusals and no operations, so nothing is ever half-printed because of it.
#include <cstdint>
#include <vector>

#include "app/serve/api_models.h"
#include "app/serve/envelope.h"
#include "app/serve/family_caps.h"
#include "model/operations.h"

namespace serve {

struct TBuiltJob {
  std::vector<TMessage> Refusals;  // non-empty: do not send anything
  model::TOperationList Operations;
  std::int64_t TotalCents = 0;  // receipts: the sum of the sales
};

// parCaps with the device's text lengths (CapsWith); a payment type parProps maps is sent with its code.
TBuiltJob BuildReceipt(const TReceipt& parReceipt, const TFamilyCaps& parCaps, bool parReversal,
                       const TPrinterProps& parProps = {});
// An invoice, or a credit note on the reversal's fields: the receipt with the recipient, which goes
// after the payments (before the footer) on families that take it after full payment.
TBuiltJob BuildInvoice(const TReceipt& parReceipt, const TFamilyCaps& parCaps, bool parCreditNote,
                       const TPrinterProps& parProps = {});
TBuiltJob BuildTransfer(const TTransfer& parTransfer, const TFamilyCaps& parCaps, bool parWithdraw);
TBuiltJob BuildClock(const TClockSetting& parSetting, const TFamilyCaps& parCaps);
TBuiltJob BuildReport(bool parZeroing);
// Cash read, duplicate, reset: one operation, nothing to check.
TBuiltJob BuildSingle(model::TOperation parOperation);
// The first character is the command code (one byte in the device's code page), the rest the data.
TBuiltJob BuildRawRequest(const TRawRequestBody& parRequest);

// What voids the receipt open on the device.
inline const model::TOperation kCancelReceipt = model::TReceiptCancel{};

}  // namespace serve
