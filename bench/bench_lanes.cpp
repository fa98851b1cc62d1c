// Both lane passes together, over a whole 5000-tick run at train length 10.
#include <benchmark/benchmark.h>

#include "kinematics/profiles.h"
#include "sim/driver.h"

static void BM_WholeRunBothLanes(benchmark::State& state) {
  BuildProfiles();
  const int32_t length = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    SetUpLanes(length);
    state.ResumeTiming();
    for (int32_t t = 1; t <= 5000; ++t) SimulateTick(t);
    benchmark::ClobberMemory();
  }
  // Reported per tick: one iteration is 5000 ticks.
  state.counters["time_per_tick"] =
      benchmark::Counter(5000.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeRunBothLanes)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
