// What the wire trace adds to an exchange: the Daisy status exchange against a device that answers
// at once, with no trace, with the trace present but switched off, and with it on and writing its
// file (rolling over at its default size). docs/performance.md has the figures.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/bench_device.h"
#include "devices/daisy.h"
#include "support/context.h"
#include "support/logger.h"
#include "support/settings.h"
#include "support/wire_trace.h"

namespace {

enum class TTraceMode { None, Off, On };

void RunTraced(benchmark::State& state, TTraceMode parMode) {
  support::TPrgSettings settings{"/nonexistent/ruvex-bench.ini", "bench"};
  support::TLogger logger{"/nonexistent/ruvex-bench.log"};
  bench::TCountingClock clock;
  const std::string file =
      (std::filesystem::temp_directory_path() / ("ruvex-bench-" + std::to_string(::getpid()) + ".trace")).string();
  support::TTraceFile trace(file, support::RollOverOf(settings, "Trace"), parMode == TTraceMode::On);
  support::TContext context(&settings, &logger, &clock, &clock);
  if (parMode != TTraceMode::None) context.SetTrace(&trace);
  bench::TInstantPort port(bench::DaisyAnswer);
  port.Open();
  devices::TFPDaisy fp(context);
  fp.Init(&port);
  for (auto _ : state) {
    auto result = fp.GetStatus(false);
    if (result->ResultType != model::fprOk) state.SkipWithError("status request failed");
    benchmark::DoNotOptimize(result.get());
  }
  for (const char* suffix : {"", ".1", ".2", ".3"}) std::filesystem::remove(file + suffix);
}

void BM_StatusExchangeNoTrace(benchmark::State& state) { RunTraced(state, TTraceMode::None); }
BENCHMARK(BM_StatusExchangeNoTrace)->Unit(benchmark::kMicrosecond);

void BM_StatusExchangeTraceOff(benchmark::State& state) { RunTraced(state, TTraceMode::Off); }
BENCHMARK(BM_StatusExchangeTraceOff)->Unit(benchmark::kMicrosecond);

void BM_StatusExchangeTraceOn(benchmark::State& state) { RunTraced(state, TTraceMode::On); }
BENCHMARK(BM_StatusExchangeTraceOn)->Unit(benchmark::kMicrosecond);

}  // namespace
