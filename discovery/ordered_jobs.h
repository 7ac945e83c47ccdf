#pragma once
// Jobs run at the same time whose results are taken as if they had run one after another: the probe
// of every serial port at once.
#include <cstddef>
#include <functional>

namespace discovery {

// Runs parJob(0) ... parJob(parCount - 1) on at most parMaxWorkers threads, handing the jobs out in
// index order. parDone(i) runs on the calling thread, in index order, as soon as job i and every job
// before it have ended (a job that logs holds its lines for its parDone to write). A job should
// catch what it throws; anything that escapes it is dropped. Without a thread to be had, the calling thread runs the
// jobs itself, one after another.
void RunInOrder(std::size_t parCount, std::size_t parMaxWorkers, const std::function<void(std::size_t)>& parJob,
                const std::function<void(std::size_t)>& parDone);

}  // namespace discovery
