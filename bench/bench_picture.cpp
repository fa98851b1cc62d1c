// One tick of drawing: the lane lines and 2000 dots drawn, then drawn over in silver.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "display/picture.h"
#include "kinematics/profiles.h"
#include "sim/driver.h"
#include "sim/state.h"

static void BM_DrawAndEraseTick(benchmark::State& state) {
  BuildProfiles();
  SetUpLanes(10);
  // Spread all 2000 vehicles over the track, every one of them drawn.
  for (int i = 1; i <= VehicleCount; ++i) {
    Lane1[i].Pos = static_cast<long double>(i) * 11.0L;
    Lane2[i].Pos = static_cast<long double>(i) * 11.0L + 3.0L;
  }
  CreatePicture();
  for (auto _ : state) {
    DrawTrack();
    EraseDots();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawAndEraseTick)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
