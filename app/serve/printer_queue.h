#pragma once
// One device's jobs: a FIFO served by a thread of its own, so jobs on different devices run at
// the same time and one device never has two. Work outside the queue (a status request) takes
// the same device lock, so it waits for the job under way and never interleaves with it.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "app/serve/device_jobs.h"

namespace serve {

class TPrinterQueue {
public:
  using TDeviceWork = std::function<void(IDeviceJobs&, TDeviceAddress&)>;

  TPrinterQueue(IDeviceJobs& parJobs, TDeviceAddress parAddress);
  // Lets the job under way end, drops those still waiting (each told so through its drop call:
  // they never reached the device) and stops the thread.
  ~TPrinterQueue();
  TPrinterQueue(const TPrinterQueue&) = delete;
  TPrinterQueue& operator=(const TPrinterQueue&) = delete;

  // Queues the work; false when the queue is stopping.
  bool Enqueue(TDeviceWork parWork, std::function<void()> parDrop);
  // Runs the work now on the calling thread, between two queued jobs.
  void RunNow(const TDeviceWork& parWork);

private:
  void Serve();
  IDeviceJobs& mJobs;
  TDeviceAddress mAddress;  // guarded by mDevice
  std::mutex mDevice;       // held while the device is in use
  std::mutex mGuard;        // the queue
  std::condition_variable mWork;
  std::deque<std::pair<TDeviceWork, std::function<void()>>> mQueue;
  bool mStopping = false;
  std::thread mThread;
};

}  // namespace serve
