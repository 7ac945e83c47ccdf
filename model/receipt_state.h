#pragma once
// What a device tells about its receipt: whether one is open, how far it is paid, and the number of
// the last receipt it issued. Read after a job whose outcome is not known, to decide what became of
// it, and before a receipt is opened, to compare with afterwards.
#include <optional>

#include "model/decimal.h"

namespace model {

struct TReceiptState {
  bool Open = false;                     // a receipt (of any kind) is open
  bool Storno = false;                   // the open receipt is a storno, where the device says so
  std::optional<bool> FullyPaid;         // open: the payments cover the amount (none: not told)
  std::optional<long long> Items;        // sales on the open (or last) receipt
  std::optional<TDecimal> Amount, Paid;  // of the open receipt, where told
  std::optional<long long> LastNumber;   // the last receipt (or document) the device issued
  std::optional<long long> OpenNumber;   // the open receipt's own number, where told
};

}  // namespace model
