// The companion's whole run at train length 10, as `traincmp-cli run` records it: with the
// default detectors (1000, 2500, 5000 m) and with none, side by side in one build, so
// that the detectors' share of a run is measured apart from the machine's noise. The
// trains' passes, gaps, travel times and events are the same work in both.
#include <benchmark/benchmark.h>

#include "analysis/run.h"

static void BM_RecordedRun(benchmark::State& state) {
  EnsureProfilesBuilt(TScenario());
  TRunOptions options;
  options.Length = 10;
  options.Seed = 1;
  if (state.range(0) == 0) options.Detectors.clear();
  for (auto _ : state) benchmark::DoNotOptimize(RunOnce(options, nullptr));
  state.SetLabel(state.range(0) == 0 ? "no detectors" : "default detectors");
}
BENCHMARK(BM_RecordedRun)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_MAIN();
