#include "discovery/ordered_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/runtime.h"

namespace discovery {

namespace {

// The held lines of the job this thread runs; null outside a job.
thread_local std::vector<std::string>* tHeldLines = nullptr;

// The log while jobs run. It is process-wide, so a job's lines cannot simply be written as they
// come: they would interleave with the other jobs' lines in whatever order the threads happen to
// run. A job's lines are held for it; any other thread's go straight through.
class THoldingLogger final : public support::TLogger {
public:
  explicit THoldingLogger(support::TLogger& parTarget) : support::TLogger(parTarget.FileName()), mTarget(parTarget) {}
  void Log(const std::string& parMessage) override {
    if (tHeldLines)
      tHeldLines->push_back(parMessage);
    else
      mTarget.Log(parMessage);
  }

private:
  support::TLogger& mTarget;
};

struct TJobs {
  explicit TJobs(std::size_t count) : Ended(count, false), Lines(count) {}
  std::mutex Mutex;
  std::condition_variable JobEnded;
  std::size_t Next = 0;  // the next job to hand out
  std::vector<bool> Ended;
  std::vector<std::vector<std::string>> Lines;
};

void Work(TJobs& jobs, const std::function<void(std::size_t)>& job) {
  for (;;) {
    std::size_t i = 0;
    {
      std::lock_guard<std::mutex> lock(jobs.Mutex);
      if (jobs.Next == jobs.Ended.size()) return;
      i = jobs.Next++;
    }
    tHeldLines = &jobs.Lines[i];
    try {
      job(i);
    } catch (...) {
    }
    tHeldLines = nullptr;
    {
      std::lock_guard<std::mutex> lock(jobs.Mutex);
      jobs.Ended[i] = true;
    }
    jobs.JobEnded.notify_all();
  }
}

class TJoinAll {
public:
  explicit TJoinAll(std::vector<std::thread>& threads) : mThreads(threads) {}
  ~TJoinAll() {
    for (std::thread& thread : mThreads)
      if (thread.joinable()) thread.join();
  }
  TJoinAll(const TJoinAll&) = delete;
  TJoinAll& operator=(const TJoinAll&) = delete;

private:
  std::vector<std::thread>& mThreads;
};

}  // namespace

void RunInOrder(std::size_t parCount, std::size_t parMaxWorkers, const std::function<void(std::size_t)>& parJob,
                const std::function<void(std::size_t)>& parDone) {
  TJobs jobs(parCount);
  std::optional<THoldingLogger> holding;
  std::optional<support::TRuntimeScope> scope;
  if (support::TRuntime::HasLogger()) {
    holding.emplace(support::TRuntime::Logger());
    scope.emplace(nullptr, &*holding);
  }

  std::vector<std::thread> workers;
  const TJoinAll joinAll(workers);  // also when a parDone throws: no job outlives the call
  const std::size_t wanted = std::min(parMaxWorkers, parCount);
  workers.reserve(wanted);
  for (std::size_t k = 0; k < wanted; ++k) {
    try {
      workers.emplace_back(Work, std::ref(jobs), std::cref(parJob));
    } catch (const std::system_error&) {
      break;  // the threads already started share the jobs
    }
  }
  if (workers.empty()) Work(jobs, parJob);

  for (std::size_t i = 0; i < parCount; ++i) {
    {
      std::unique_lock<std::mutex> lock(jobs.Mutex);
      jobs.JobEnded.wait(lock, [&] { return jobs.Ended[i]; });
    }
    for (const std::string& line : jobs.Lines[i]) support::LogQuietly(line);
    parDone(i);
  }
}

}  // namespace discovery
