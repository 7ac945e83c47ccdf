/*
 * Settles receipt tasks whose outcome is unknown, one printer at a time. Settle copies the
 * printer's queue under mGuard and reads the device's receipt state once. It then walks the tasks
 * in the order Add gave them. Only the last task may still find its receipt open, which FinishOpen
 * closes or cancels. The others are decided by comparing the last receipt number seen before each
 * task with the one after it. Each reply goes through mRecord and the task leaves mTasks. If the
 * device stays silent, Settle returns that outcome and leaves the undecided tasks queued.
 */
#include "app/serve/receipt_settling.h"

#include <algorithm>
#include <cstdio>

#include "app/serve/envelope.h"

namespace serve {

using json = nlohmann::ordered_json;

namespace {

// Every settled reply opens with this sentence, chosen only by Interrupted.
std::string Cause(const TUnsettledReceipt& parTask) {
  return parTask.Interrupted ? "The service stopped while this receipt was under way"
                             : "The device stopped answering during this receipt";
}

// Appended only to not-printed replies, where repeating cannot print twice.
const char* const kSafeAgain = " It is safe to send it again under a new task id.";

// An info message naming the receipt number, plus the receipt fields: number, device time, the
// task's own amount and the fiscal memory.
json Printed(const TUnsettledReceipt& parTask, const std::string& parNumber, model::TDateTime parDateTime,
             const std::string& parFpMem, const std::string& parHow) {
  json reply = Envelope({{"info", "", Cause(parTask) + "; " + parHow + ": it is receipt " + parNumber + "."}});
  AddReceiptFields(reply, parNumber, parDateTime, parTask.AmountCents, parFpMem);
  return reply;
}

// Not printed: the code of what went wrong first (the service stopped, the device went silent).
json NotPrinted(const TUnsettledReceipt& parTask, const std::string& parHow) {
  json reply = Envelope({Error(parTask.Interrupted ? "E999" : "E101",
                               "Not printed. " + Cause(parTask) + "; " + parHow + "." + kSafeAgain)});
  // Nothing was printed, so the receipt fields go out empty.
  AddReceiptFields(reply, "", 0, 0, "");
  return reply;
}

// Always E999, whatever the cause, and flagged outcomeUnknown so a client can tell it apart from a
// plain failure.
json CannotTell(const TUnsettledReceipt& parTask, const std::string& parWhy) {
  json reply = Envelope({Error("E999", Cause(parTask) + ": whether the device printed it cannot be told, " + parWhy +
                                           ". Check the device's paper roll before printing it again.")});
  AddReceiptFields(reply, "", 0, 0, "");
  reply["outcomeUnknown"] = true;
  return reply;
}

// Both kinds mean no answer came, and either one stops settling for this printer.
bool Silent(const TDeviceOutcome& parOutcome) {
  return parOutcome.Kind == TOutcomeKind::NoAnswer || parOutcome.Kind == TOutcomeKind::NotReached;
}

// A job that raised (a line that broke under it) got no answer.
template <class TCall>
TDeviceOutcome Guarded(const char* parStep, TCall&& parCall) {
  // A thrown job becomes a NoAnswer outcome naming the step, so Settle stops on it just as it does
  // on silence instead of unwinding.
  try {
    return parCall();
  } catch (const std::exception& e) {
    TDeviceOutcome outcome;
    outcome.Kind = TOutcomeKind::NoAnswer;
    outcome.FailedStep = parStep;
    outcome.Text = e.what();
    return outcome;
  }
}

}  // namespace

// Zero-padded to seven digits, so 412 gives "0000412". Longer numbers are written in full, and 32
// bytes hold any long long.
std::string ReceiptNumberText(long long parNumber) {
  char text[32];
  std::snprintf(text, sizeof text, "%07lld", parNumber);
  return text;
}

// Appends, so the order of Add calls decides which task Settle treats as the last.
void TReceiptSettling::Add(const std::string& parPrinter, TUnsettledReceipt parTask) {
  std::lock_guard<std::mutex> lock(mGuard);
  mTasks[parPrinter].push_back(std::move(parTask));
}

bool TReceiptSettling::Pending(const std::string& parPrinter) const {
  std::lock_guard<std::mutex> lock(mGuard);
  const auto found = mTasks.find(parPrinter);
  return found != mTasks.end() && !found->second.empty();
}

// Scans every printer's queue, because only the task id is given.
bool TReceiptSettling::IsUnsettled(const std::string& parTaskId) const {
  std::lock_guard<std::mutex> lock(mGuard);
  for (const auto& [printer, tasks] : mTasks)
    for (const TUnsettledReceipt& task : tasks)
      if (task.Task->Id == parTaskId) return true;
  return false;
}

std::optional<json> TReceiptSettling::FinishOpen(const TUnsettledReceipt& parTask, const model::TReceiptState& parNow,
                                                 const std::string& parFpMem, IDeviceJobs& parJobs,
                                                 TDeviceAddress& parAddress, std::optional<TDeviceOutcome>& parSilent) {
  // Paid in full: only closing is left (the devices refuse to cancel it). Not paid, or not told:
  // cancel; a device that refuses to cancel a receipt it was not asked about is paid in full.
  const bool paid = parNow.FullyPaid == true;
  const model::TOperation first = paid ? model::TOperation{model::TReceiptClosing{}} : model::TReceiptCancel{};
  TDeviceOutcome done = Guarded("receipt", [&] { return parJobs.Run(parAddress, {first}); });
  bool closed = paid;
  // Only a refused cancel is retried, as a closing. A refused closing goes on to CannotTell.
  if (done.Kind == TOutcomeKind::Refused && !parNow.FullyPaid) {
    done = Guarded("receipt", [&] { return parJobs.Run(parAddress, {model::TReceiptClosing{}}); });
    closed = true;
  }
  // The caller gets the silent outcome through parSilent, and nullopt tells it to stop with this
  // task still queued.
  if (Silent(done)) {
    parSilent = done;
    return std::nullopt;
  }
  if (done.Kind != TOutcomeKind::Ok)
    return CannotTell(parTask, "the device kept it open and would not " + std::string(closed ? "close" : "cancel") +
                                   " it (" + done.Text + "); POST /printers/" + parTask.Task->Printer +
                                   "/reset cancels it");
  if (!closed) return NotPrinted(parTask, "the device still had it open, unpaid, and it was cancelled");
  std::string number = done.BonNo;
  // Falls back to the open receipt's number when the closing answer carried none.
  if (number.empty() && parNow.OpenNumber) number = ReceiptNumberText(*parNow.OpenNumber);
  return Printed(parTask, number, done.DeviceDateTime, parFpMem,
                 "the device still had it open and paid in full, and it was closed");
}

std::optional<TDeviceOutcome> TReceiptSettling::Settle(const std::string& parPrinter, const std::string& parFpMem,
                                                       IDeviceJobs& parJobs, TDeviceAddress& parAddress) {
  // Works on a copy so mGuard is not held during device exchanges. Tasks added meanwhile wait for
  // the next Settle.
  std::vector<TUnsettledReceipt> tasks;
  {
    std::lock_guard<std::mutex> lock(mGuard);
    const auto found = mTasks.find(parPrinter);
    if (found == mTasks.end() || found->second.empty()) return std::nullopt;
    tasks = found->second;
  }
  model::TReceiptState now;
  // One state read serves every task in the queue.
  const TDeviceOutcome read = Guarded("receipt state", [&] { return parJobs.ReadReceipt(parAddress, now); });
  // Nothing is recorded yet, so every task stays queued for the next answered exchange.
  if (Silent(read)) return read;

  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const TUnsettledReceipt& task = tasks[i];
    // The last of them is the only one that can have left a receipt open: nothing ran after it.
    const bool last = i + 1 == tasks.size();
    // -1: not known. The number after an earlier one is the one the next task saw before it began.
    const long long before = task.Before ? task.Before->LastNumber.value_or(-1) : -1;
    const std::optional<TReceiptFacts>& next = last ? std::nullopt : tasks[i + 1].Before;
    // Example: task A saw 41 before it began, task B saw 42, and the device now says 42 with no
    // receipt open. For A, before is 41 and after is 42, so A is printed as 0000042. For B, before
    // and after are both 42, so B was not printed.
    const long long after = last ? now.LastNumber.value_or(-1) : next ? next->LastNumber.value_or(-1) : -1;
    const bool compared = before >= 0 && after >= 0;
    json reply;
    // A state read that was answered but not Ok settles every task as undecidable rather than
    // blocking the device.
    if (read.Kind != TOutcomeKind::Ok) {
      reply = CannotTell(task, "the device does not tell its receipt state (" + read.Text + ")");
    } else if (last && now.Open) {
      std::optional<TDeviceOutcome> silent;
      const std::optional<json> finished = FinishOpen(task, now, parFpMem, parJobs, parAddress, silent);
      // Tasks settled earlier in this loop are already recorded and removed; this one and the ones
      // after it stay.
      if (!finished) return silent;
      reply = *finished;
    } else if (compared && after > before) {
      // The device's clock now: the receipt was printed moments before it stopped answering.
      const model::TDateTime clock =
          last ? Guarded("status", [&] { return parJobs.Status(parAddress); }).DeviceDateTime : 0;
      reply = Printed(task, ReceiptNumberText(after), clock, parFpMem,
                      "the device printed it before that (its last receipt number was " + ReceiptNumberText(before) +
                          " when it began)");
    } else if (compared && after == before) {
      reply = NotPrinted(task, "the device's last receipt is still " + ReceiptNumberText(before) +
                                   ", the one before this receipt began, and none is open");
    } else if (!task.Before) {
      reply = CannotTell(task,
                         "the journal does not keep the receipt number from before it began (a line of an "
                         "older version) and the device has no receipt open");
    } else if (!compared) {
      reply = CannotTell(task, "the device did not tell its last receipt number before it began or after");
    } else {
      reply = CannotTell(task, "the device's receipt numbers do not follow on from before it began");
    }
    // The reply is recorded before the task leaves the queue, outside the lock.
    mRecord(task.Task, reply);
    std::lock_guard<std::mutex> lock(mGuard);
    auto& left = mTasks[parPrinter];
    // Removes by task id, so every entry with this id goes, including one added twice.
    left.erase(std::remove_if(left.begin(), left.end(),
                              [&](const TUnsettledReceipt& t) { return t.Task->Id == task.Task->Id; }),
               left.end());
  }
  // Reached only when every copied task was settled.
  return std::nullopt;
}

}  // namespace serve
