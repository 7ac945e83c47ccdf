#pragma once
// The tasks of queued operations by id: their state, their reply once finished, and waiting for it
// with a time limit. Finished tasks are kept while the service runs, so an id stays used.
#include <chrono>
#include <cstdint>
#include <condition_variable>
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
  bool Journaled = false;  // a client's id: its outcome goes to the journal
  // Guarded by the table.
  TTaskState State = TTaskState::Enqueued;
  nlohmann::ordered_json Reply;
};

struct TTaskView {
  std::string Id, Printer, Operation, Accepted;
  TTaskState State = TTaskState::Enqueued;
  nlohmann::ordered_json Reply;  // {} until finished
};

class TTaskTable {
public:
  // The task with this id, or a new one accepted now; the flag is true when it was made here.
  std::pair<std::shared_ptr<TTask>, bool> FindOrAdd(const std::string& parId, const std::string& parPrinter,
                                                    const std::string& parOperation = {});
  std::shared_ptr<TTask> Find(const std::string& parId) const;
  // A task known from an earlier run of the service; parOrder is its place in the journal.
  void AddFinished(const std::string& parId, const std::string& parPrinter, nlohmann::ordered_json parReply,
                   const std::string& parOperation = {}, const std::string& parAccepted = {},
                   std::uint64_t parOrder = 0);
  void Remove(const std::string& parId);

  // False when the task must not run (the table is shutting down).
  bool Start(TTask& parTask);
  void Finish(TTask& parTask, nlohmann::ordered_json parReply);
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

private:
  mutable std::mutex mGuard;
  std::condition_variable mChanged;
  std::map<std::string, std::shared_ptr<TTask>> mTasks;
  bool mShutdown = false;
  std::uint64_t mNextOrder = 0;
};

// 16 random bytes in URL-safe base64, the first 22 characters.
std::string NewTaskId();

}  // namespace serve
