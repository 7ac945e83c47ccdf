#pragma once
// The tasks of queued operations by id: their state, their reply once finished, and waiting for it
// with a time limit. Finished tasks are kept as the journal keeps them: those whose outcome is
// still to be found out always, the others for the retention and at most a number of them (the
// oldest go first), so a service that runs for months holds no more than that.
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace serve {

enum class TTaskState { Enqueued, Running, Finished };

const char* StateName(TTaskState parState);

struct TTask {
  std::string Id;
  std::string Printer;
  std::string Operation;
  std::string Accepted;    // local time of acceptance, yyyy-MM-ddTHH:mm:ss; empty: not known
  std::uint64_t Order = 0;  // acceptance order, across restarts as the journal tells it
  bool Journaled = false;  // its outcome goes to the journal
  // Guarded by the table.
  TTaskState State = TTaskState::Enqueued;
  nlohmann::ordered_json Reply;
  bool Settled = false;         // Reply was found out afterwards: its outcome had been unknown
  std::uint64_t FinishedAs = 0;  // its place among the finished, for keeping the latest
};

struct TTaskView {
  std::string Id, Printer, Operation, Accepted;
  TTaskState State = TTaskState::Enqueued;
  nlohmann::ordered_json Reply;  // {} until finished
  bool Settled = false;
};

struct TTaskLimits {
  static constexpr std::size_t kDefaultMostFinished = 20000;
  std::size_t MostFinished = kDefaultMostFinished;  // 0: no cap
  int RetentionDays = 7;                            // 0: kept for good
};

class TTaskTable {
public:
  TTaskTable() = default;
  explicit TTaskTable(TTaskLimits parLimits) : mLimits(parLimits) {}

  // The task with this id, or a new one accepted now; the flag is true when it was made here.
  std::pair<std::shared_ptr<TTask>, bool> FindOrAdd(const std::string& parId, const std::string& parPrinter,
                                                    const std::string& parOperation = {});
  std::shared_ptr<TTask> Find(const std::string& parId) const;
  // A task known from an earlier run of the service; parOrder is its place in the journal.
  void AddFinished(const std::string& parId, const std::string& parPrinter, nlohmann::ordered_json parReply,
                   const std::string& parOperation = {}, const std::string& parAccepted = {},
                   std::uint64_t parOrder = 0, bool parSettled = false);
  void Remove(const std::string& parId);

  // False when the task must not run (the table is shutting down).
  bool Start(TTask& parTask);
  // parSettled: the reply is what was found out about a task whose outcome was unknown.
  void Finish(TTask& parTask, nlohmann::ordered_json parReply, bool parSettled = false);
  // The reply once the task has finished, waiting at most parLimit for it.
  std::optional<nlohmann::ordered_json> Await(const TTask& parTask, std::chrono::milliseconds parLimit);
  // State and reply as they are now.
  std::pair<TTaskState, nlohmann::ordered_json> Snapshot(const TTask& parTask) const;
  // Tasks not finished yet.
  std::size_t Pending() const;
  // The parLimit tasks accepted last, newest first, as they are now.
  std::vector<TTaskView> Latest(std::size_t parLimit) const;
  // Wakes every waiter; they return what they have.
  void Shutdown();
  // Tasks held, finished or not.
  std::size_t Size() const;

private:
  // Under the guard: parTask has just finished; the finished tasks past the limits go.
  void Finished(TTask& parTask);
  void Forget();

  struct TFinishedEntry {
    std::string Id;
    std::uint64_t As = 0;
    std::chrono::steady_clock::time_point At;
  };
  TTaskLimits mLimits;
  mutable std::mutex mGuard;
  std::condition_variable mChanged;
  std::map<std::string, std::shared_ptr<TTask>> mTasks;
  std::deque<TFinishedEntry> mFinished;  // in the order they finished; an entry whose task finished
                                         // again since (settled) is stale and goes when it comes up
  std::uint64_t mFinishedCount = 0;
  bool mShutdown = false;
  std::uint64_t mNextOrder = 0;
};

// 16 random bytes in URL-safe base64, the first 22 characters.
std::string NewTaskId();

}  // namespace serve
