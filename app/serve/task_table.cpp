/*
 * Keeps every task of the service in a map from id to a shared task, guarded by one mutex, and
 * uses one condition variable to wake waiters when a task finishes or the table shuts down. A task
 * enters through FindOrAdd for a new request or AddFinished when it is read back from an earlier
 * run. Start moves it from Enqueued to Running and Finish moves it to Finished, while callers read
 * it with Await, Snapshot or Latest. Each finishing appends an entry to a queue, and Forget trims
 * that queue from its front by count and age. It erases a task only when the entry is still that
 * task's latest finishing and the task's outcome is not left unknown. NewTaskId makes ids apart
 * from any table.
 */
#include "app/serve/task_table.h"

#include <algorithm>
#include <random>

#include "model/date_time.h"
#include "platform/clock.h"
#include "support/time_u.h"

namespace serve {

// Any state past Running, Finished included, falls to the default name.
const char* StateName(TTaskState parState) {
  switch (parState) {
    case TTaskState::Enqueued: return "enqueued";
    case TTaskState::Running: return "running";
    default: return "finished";
  }
}

std::pair<std::shared_ptr<TTask>, bool> TTaskTable::FindOrAdd(const std::string& parId, const std::string& parPrinter,
                                                               const std::string& parOperation) {
  std::lock_guard<std::mutex> lock(mGuard);
  // try_emplace makes an entry only for a new id, so a repeated request gets the first task back
  // with added false and its printer and operation unchanged.
  auto [at, added] = mTasks.try_emplace(parId);
  if (added) {
    at->second = std::make_shared<TTask>();
    at->second->Id = parId;
    at->second->Printer = parPrinter;
    at->second->Operation = parOperation;
    at->second->Accepted = model::FormatDateTime(support::Now(platform::SystemClock()), "YYYY-MM-DDTHH:NN:SS");
    // Orders given here continue above those of tasks read back, because AddFinished raises
    // mNextOrder.
    at->second->Order = mNextOrder++;
  }
  return {at->second, added};
}

std::shared_ptr<TTask> TTaskTable::Find(const std::string& parId) const {
  std::lock_guard<std::mutex> lock(mGuard);
  const auto at = mTasks.find(parId);
  return at == mTasks.end() ? nullptr : at->second;
}

void TTaskTable::AddFinished(const std::string& parId, const std::string& parPrinter, nlohmann::ordered_json parReply,
                             const std::string& parOperation, const std::string& parAccepted, std::uint64_t parOrder,
                             bool parSettled) {
  auto task = std::make_shared<TTask>();
  task->Id = parId;
  task->Printer = parPrinter;
  task->Operation = parOperation;
  task->Accepted = parAccepted;
  task->Order = parOrder;
  task->Journaled = true;
  task->State = TTaskState::Finished;
  task->Reply = std::move(parReply);
  task->Settled = parSettled;
  std::lock_guard<std::mutex> lock(mGuard);
  // Keeps new orders above every order read back: with orders 9 and then 3 read, the next
  // FindOrAdd gets 10 whatever order they came in.
  mNextOrder = std::max(mNextOrder, parOrder + 1);
  TTask& added = *task;
  // Assigning replaces any task already held under this id; the reference taken above stays valid
  // because the map now owns the same object.
  mTasks[parId] = std::move(task);
  // The queue entry is stamped with the steady clock now, so a task read back ages from this call,
  // not from its acceptance time.
  Finished(added);
}

namespace {

// Only a reply object whose outcomeUnknown field is the boolean true counts; a settled task or a
// non-object reply never does.
bool OutcomeUnknown(const TTask& parTask) {
  if (parTask.Settled || !parTask.Reply.is_object()) return false;
  const auto flag = parTask.Reply.find("outcomeUnknown");
  return flag != parTask.Reply.end() && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

void TTaskTable::Finished(TTask& parTask) {
  // Numbers each finishing from 1; a task finished again when settled gets a new number, which
  // makes its older queue entry stale.
  parTask.FinishedAs = ++mFinishedCount;
  mFinished.push_back({parTask.Id, parTask.FinishedAs, std::chrono::steady_clock::now()});
  Forget();
}

void TTaskTable::Forget() {
  const auto now = std::chrono::steady_clock::now();
  const auto retention = std::chrono::hours(24) * mLimits.RetentionDays;
  while (!mFinished.empty()) {
    const TFinishedEntry& oldest = mFinished.front();
    // With MostFinished 2 and three entries, the front one goes for count; with RetentionDays 7,
    // an entry 168 steady-clock hours old goes for age.
    const bool tooMany = mLimits.MostFinished > 0 && mFinished.size() > mLimits.MostFinished;
    const bool tooOld = mLimits.RetentionDays > 0 && now - oldest.At >= retention;
    if (!tooMany && !tooOld) break;
    const auto at = mTasks.find(oldest.Id);
    // Kept while its outcome is still to be found out: settling finishes it again, anew.
    if (at != mTasks.end() && at->second->FinishedAs == oldest.As && !OutcomeUnknown(*at->second))
      mTasks.erase(at);
    // The entry leaves the queue even when its task is kept, so a task of unknown outcome stops
    // counting toward the cap and stays until it is settled and finished anew.
    mFinished.pop_front();
  }
}

std::size_t TTaskTable::Size() const {
  std::lock_guard<std::mutex> lock(mGuard);
  return mTasks.size();
}

void TTaskTable::Remove(const std::string& parId) {
  std::lock_guard<std::mutex> lock(mGuard);
  mTasks.erase(parId);
}

// After Shutdown this returns false and the task stays Enqueued.
bool TTaskTable::Start(TTask& parTask) {
  std::lock_guard<std::mutex> lock(mGuard);
  if (mShutdown) return false;
  parTask.State = TTaskState::Running;
  return true;
}

void TTaskTable::Finish(TTask& parTask, nlohmann::ordered_json parReply, bool parSettled) {
  {
    std::lock_guard<std::mutex> lock(mGuard);
    parTask.State = TTaskState::Finished;
    parTask.Reply = std::move(parReply);
    // Settled is sticky: a later Finish without the flag keeps it set.
    parTask.Settled = parTask.Settled || parSettled;
    // A task removed meanwhile (its journal line failed) is not held again.
    const auto at = mTasks.find(parTask.Id);
    if (at != mTasks.end() && at->second.get() == &parTask) Finished(parTask);
  }
  // Notifies after the lock is released; waiters re-check the state under the lock.
  mChanged.notify_all();
}

std::optional<nlohmann::ordered_json> TTaskTable::Await(const TTask& parTask, std::chrono::milliseconds parLimit) {
  std::unique_lock<std::mutex> lock(mGuard);
  // The predicate covers spurious wakeups, and after Shutdown the wait ends at once, so an
  // unfinished task yields nullopt.
  mChanged.wait_for(lock, parLimit, [&] { return parTask.State == TTaskState::Finished || mShutdown; });
  if (parTask.State != TTaskState::Finished) return std::nullopt;
  return parTask.Reply;
}

std::pair<TTaskState, nlohmann::ordered_json> TTaskTable::Snapshot(const TTask& parTask) const {
  std::lock_guard<std::mutex> lock(mGuard);
  // An unfinished task's reply reads as an empty object, whatever Reply holds.
  return {parTask.State, parTask.State == TTaskState::Finished ? parTask.Reply : nlohmann::ordered_json::object()};
}

std::size_t TTaskTable::Pending() const {
  std::lock_guard<std::mutex> lock(mGuard);
  std::size_t pending = 0;
  for (const auto& [id, task] : mTasks) pending += task->State != TTaskState::Finished;
  return pending;
}

std::vector<TTaskView> TTaskTable::Latest(std::size_t parLimit) const {
  std::lock_guard<std::mutex> lock(mGuard);
  std::vector<const TTask*> all;
  all.reserve(mTasks.size());
  for (const auto& [id, task] : mTasks) all.push_back(task.get());
  const std::size_t count = std::min(parLimit, all.size());
  // Orders only the first count pointers, highest Order first; a parLimit of 0 gives an empty
  // list.
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(),
                    [](const TTask* a, const TTask* b) { return a->Order > b->Order; });
  std::vector<TTaskView> latest;
  latest.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TTask& task = *all[i];
    latest.push_back({task.Id, task.Printer, task.Operation, task.Accepted, task.State,
                      task.State == TTaskState::Finished ? task.Reply : nlohmann::ordered_json::object(),
                      task.Settled});
  }
  return latest;
}

void TTaskTable::Shutdown() {
  {
    std::lock_guard<std::mutex> lock(mGuard);
    mShutdown = true;
  }
  mChanged.notify_all();
}

std::string NewTaskId() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  static std::mutex sGuard;
  static std::mt19937_64 sRandom{std::random_device{}()};
  unsigned char bytes[16];
  {
    std::lock_guard<std::mutex> lock(sGuard);
    // Two 64-bit draws fill the 16 bytes, each draw's lowest byte first.
    for (std::size_t i = 0; i < sizeof bytes; i += 8) {
      const std::uint64_t value = sRandom();
      for (std::size_t k = 0; k < 8; ++k) bytes[i + k] = static_cast<unsigned char>(value >> (8 * k));
    }
  }
  // Base64 of 16 bytes is 22 characters and padding; 6 bits per character.
  std::string id;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const unsigned char byte : bytes) {
    // The buffer holds at most 13 pending bits in its low end; higher bits shifted past 32 do not
    // matter, as the 0x3F mask reads only the six wanted.
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      id += kAlphabet[(buffer >> bits) & 0x3F];
    }
  }
  // 128 bits give 21 full characters using 126 bits; the last 2 bits, padded with zeros, make the
  // 22nd character.
  if (bits > 0) id += kAlphabet[(buffer << (6 - bits)) & 0x3F];
  return id.substr(0, 22);
}

}  // namespace serve
