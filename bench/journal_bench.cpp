// What the task journal costs a receipt: its accepted, began and finished lines, each synced to the
// disk before the service goes on. Every job that may change a device pays it, named or not.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/serve/task_journal.h"
#include "app/serve/task_table.h"

namespace {

void BM_JournalOneReceipt(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("ruvex-journal-bench-" + serve::NewTaskId());
  std::filesystem::create_directories(folder);
  {
    serve::TTaskJournal journal((folder / "ruvex.tasks").string());
    const nlohmann::ordered_json reply = {
        {"ok", true},           {"messages", nlohmann::ordered_json::array()}, {"receiptNumber", "0000041"},
        {"receiptDateTime", "2026-12-13T09:14:06"}, {"receiptAmount", 2.4}, {"fiscalMemorySerialNumber", "36607003"}};
    long long n = 0;
    for (auto _ : state) {
      const std::string id = serve::NewTaskId();
      journal.Accepted(id, "till", "receipt", "", true);
      journal.Began(id, serve::TReceiptFacts{false, 40 + n, 240});
      journal.Finished(id, reply);
      ++n;
    }
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_JournalOneReceipt)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
