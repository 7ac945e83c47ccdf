#pragma once
// Receipt tasks whose outcome is not known (the service stopped while one ran, or the device went
// silent mid-receipt), by printer, and finding out what became of them on the first exchange the
// device answers again, before any other job on it:
//   - a receipt still open was left by the last of them (nothing else ran on the device since): it
//     is closed when paid in full (printed) and cancelled otherwise (not printed, safe to repeat);
//   - with no receipt open, the last receipt number against the one the task saw before it began:
//     greater, printed under that number; equal, not printed.
// A task that cannot be decided (a journal line without the number from before) is settled as such,
// with the reason, so that it never holds up the device.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/serve/device_jobs.h"
#include "app/serve/task_journal.h"
#include "app/serve/task_table.h"

namespace serve {

struct TUnsettledReceipt {
  std::shared_ptr<TTask> Task;
  std::optional<TReceiptFacts> Before;  // none: not known (an older journal line)
  std::int64_t AmountCents = 0;
  bool Interrupted = false;  // the service stopped while it ran; otherwise the device went silent
};

class TReceiptSettling {
public:
  // Records a task's settled reply (the journal, then the task table).
  using TRecord = std::function<void(const std::shared_ptr<TTask>&, const nlohmann::ordered_json&)>;
  explicit TReceiptSettling(TRecord parRecord) : mRecord(std::move(parRecord)) {}

  // In the order the tasks reached the device.
  void Add(const std::string& parPrinter, TUnsettledReceipt parTask);
  bool Pending(const std::string& parPrinter) const;
  bool IsUnsettled(const std::string& parTaskId) const;

  // Settles the printer's tasks (on its queue's thread). None: nothing is left unsettled; otherwise
  // the outcome of the exchange the device did not answer: nothing else may go to it then.
  std::optional<TDeviceOutcome> Settle(const std::string& parPrinter, const std::string& parFpMem, IDeviceJobs& parJobs,
                                       TDeviceAddress& parAddress);

private:
  // Closes or cancels the open receipt; none when the device did not answer.
  std::optional<nlohmann::ordered_json> FinishOpen(const TUnsettledReceipt& parTask, const model::TReceiptState& parNow,
                                                   const std::string& parFpMem, IDeviceJobs& parJobs,
                                                   TDeviceAddress& parAddress,
                                                   std::optional<TDeviceOutcome>& parSilent);

  TRecord mRecord;
  mutable std::mutex mGuard;
  std::map<std::string, std::vector<TUnsettledReceipt>> mTasks;  // by printer
};

// A receipt number as the devices print it: at least seven digits.
std::string ReceiptNumberText(long long parNumber);

}  // namespace serve
