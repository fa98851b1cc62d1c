// Both lane passes together, over a whole 5000-tick run, as the window and the companion run
// them: the passes leave the queue parked, and whatever reads its positions settles it.
#include <benchmark/benchmark.h>

#include "kinematics/profiles.h"
#include "sim/driver.h"

namespace {

// Reported per tick: one iteration is 5000 ticks.
void PerTick(benchmark::State& state) {
  state.counters["time_per_tick"] =
      benchmark::Counter(5000.0 * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Whole 5000-tick runs at the train length of the benchmark's argument, each tick made by
// `tick` (the fleet is laid out again, untimed, before each run).
template <class TTick>
void WholeRuns(benchmark::State& state, TTick&& tick) {
  BuildProfiles();
  const int32_t length = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    SetUpLanes(length);
    state.ResumeTiming();
    for (int32_t t = 1; t <= 5000; ++t) tick(t);
    SettleQueues();
    benchmark::ClobberMemory();
  }
  PerTick(state);
}

}  // namespace

// The passes of a whole run, and one settling of every parked vehicle at its end.
static void BM_WholeRunBothLanes(benchmark::State& state) { WholeRuns(state, AdvanceTick); }
BENCHMARK(BM_WholeRunBothLanes)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same with every record brought up to date after every tick (SimulateTick), as a
// caller that reads every position at every tick needs it.
static void BM_WholeRunSettledEveryTick(benchmark::State& state) { WholeRuns(state, SimulateTick); }
BENCHMARK(BM_WholeRunSettledEveryTick)->Arg(10)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
