#pragma once
// The tasks of queued operations by id: their state, their reply once finished, and waiting for it
// with a time limit. Finished tasks are kept while the service runs, so an id stays used.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace serve {

enum class TTaskState { Enqueued, Running, Finished };

const char* StateName(TTaskState parState);

struct TTask {
  std::string Id;
  std::string Printer;
  bool Journaled = false;  // a client's id: its outcome goes to the journal
  // Guarded by the table.
  TTaskState State = TTaskState::Enqueued;
  nlohmann::ordered_json Reply;
};

class TTaskTable {
public:
  // The task with this id, or a new one; the flag is true when it was made here.
  std::pair<std::shared_ptr<TTask>, bool> FindOrAdd(const std::string& parId, const std::string& parPrinter);
  std::shared_ptr<TTask> Find(const std::string& parId) const;
  // A task known from an earlier run of the service.
  void AddFinished(const std::string& parId, const std::string& parPrinter, nlohmann::ordered_json parReply);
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
  // Wakes every waiter; they return what they have.
  void Shutdown();

private:
  mutable std::mutex mGuard;
  std::condition_variable mChanged;
  std::map<std::string, std::shared_ptr<TTask>> mTasks;
  bool mShutdown = false;
};

// 16 random bytes in URL-safe base64, the first 22 characters.
std::string NewTaskId();

}  // namespace serve
