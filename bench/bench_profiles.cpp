// The table build that runs on every repaint of the window.
#include <benchmark/benchmark.h>

#include "kinematics/profiles.h"

static void BM_BuildProfiles(benchmark::State& state) {
  BuildProfiles();  // first touch of the 24 MB outside the measurement
  for (auto _ : state) {
    BuildProfiles();
    benchmark::DoNotOptimize(GapProfile[81][500]);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BuildProfiles)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
