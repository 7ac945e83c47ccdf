/*
 * Runs numbered jobs on a pool of threads and hands their endings back to the calling thread
 * strictly in index order. Every worker shares one TJobs. Under its mutex a worker takes the next
 * unclaimed index, runs the job outside the lock, marks it ended and wakes the waiter. The calling
 * thread waits for each index in turn before calling parDone, so when job 3 ends first it still
 * waits for 0, 1 and 2. TJoinAll joins every started thread however RunInOrder is left.
 */
#include "discovery/ordered_jobs.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace discovery {

namespace {

struct TJobs {
  explicit TJobs(std::size_t count) : Ended(count, false) {}
  std::mutex Mutex;
  std::condition_variable JobEnded;
  std::size_t Next = 0;  // the next job to hand out
  std::vector<bool> Ended;
};

void Work(TJobs& jobs, const std::function<void(std::size_t)>& job) {
  for (;;) {
    std::size_t i = 0;
    {
      std::lock_guard<std::mutex> lock(jobs.Mutex);
      // Next only grows, so once it equals the count there is no job left to hand out and this
      // worker ends.
      if (jobs.Next == jobs.Ended.size()) return;
      i = jobs.Next++;
    }
    try {
      job(i);
    } catch (...) {
    }
    {
      std::lock_guard<std::mutex> lock(jobs.Mutex);
      jobs.Ended[i] = true;
    }
    // The waiter tests Ended[i] under the mutex, so a notify that comes before it waits is not
    // lost.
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
  // With no thread started, the caller runs every job here before the waits below, and each wait
  // then finds its job already ended. With parCount 0, Work returns at once.
  if (workers.empty()) Work(jobs, parJob);

  for (std::size_t i = 0; i < parCount; ++i) {
    {
      std::unique_lock<std::mutex> lock(jobs.Mutex);
      jobs.JobEnded.wait(lock, [&] { return jobs.Ended[i]; });
    }
    parDone(i);
  }
}

}  // namespace discovery
