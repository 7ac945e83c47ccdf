/*
 * Each queued job runs on the thread the constructor starts, holding mDevice, and RunNow takes the
 * same lock on the caller's thread. mStopping is set under mGuard, so after it Enqueue refuses and
 * Serve returns once woken, even with jobs still queued; the destructor then calls their drops.
 */
#include "app/serve/printer_queue.h"

namespace serve {

TPrinterQueue::TPrinterQueue(IDeviceJobs& parJobs, TDeviceAddress parAddress)
    : mJobs(parJobs), mAddress(std::move(parAddress)), mThread([this] { Serve(); }) {}

TPrinterQueue::~TPrinterQueue() {
  {
    std::lock_guard<std::mutex> lock(mGuard);
    mStopping = true;
  }
  mWork.notify_all();
  mThread.join();
  // These drops run on the destroying thread after join, so no job can be taken any more.
  for (auto& [work, drop] : mQueue)
    if (drop) drop();
}

bool TPrinterQueue::Enqueue(TDeviceWork parWork, std::function<void()> parDrop) {
  {
    std::lock_guard<std::mutex> lock(mGuard);
    if (mStopping) return false;
    mQueue.emplace_back(std::move(parWork), std::move(parDrop));
  }
  mWork.notify_one();
  return true;
}

void TPrinterQueue::RunNow(const TDeviceWork& parWork) {
  std::lock_guard<std::mutex> device(mDevice);
  parWork(mJobs, mAddress);
}

void TPrinterQueue::Serve() {
  for (;;) {
    TDeviceWork work;
    {
      std::unique_lock<std::mutex> lock(mGuard);
      mWork.wait(lock, [this] { return mStopping || !mQueue.empty(); });
      if (mStopping) return;
      work = std::move(mQueue.front().first);
      mQueue.pop_front();
    }
    std::lock_guard<std::mutex> device(mDevice);
    work(mJobs, mAddress);
  }
}

}  // namespace serve
