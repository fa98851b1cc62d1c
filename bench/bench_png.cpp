// Writing the space-time diagram of a whole run (length 4, seed 1) as PNG through Qt's writer
// at each of its qualities (which set zlib's level), the file's size in the counter "bytes".
// The drawing is made once, outside the timing.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "analysis/run.h"
#include "figures/diagram.h"
#include "figures/figure.h"
#include "figures/png.h"
#include "figures/toolkit.h"

namespace {

const QImage& Diagram() {
  static const QImage image = [] {
    TRunOptions options;
    options.Length = 4;
    options.Seed = 1;
    options.SpaceTime = true;
    EnsureProfilesBuilt();
    const TRunResult result = RunOnce(options, nullptr);
    return RenderImage(SpaceTimeSize(result.SpaceTime),
                       [&](QPainter& painter) { DrawSpaceTime(painter, result.SpaceTime); });
  }();
  return image;
}

// The file at each of Qt's PNG qualities (-1: libpng's default, what QImage::save writes).
void BM_PngQuality(benchmark::State& state) {
  const QImage& image = Diagram();
  const int quality = static_cast<int>(state.range(0));
  size_t size = 0;
  for (auto _ : state) size = PngOf(image, quality).size();
  state.counters["bytes"] = static_cast<double>(size);
  state.SetLabel(quality == PngQuality ? "the quality chosen" : "");
}
BENCHMARK(BM_PngQuality)->Arg(-1)->Arg(0)->Arg(30)->Arg(50)->Arg(60)->Arg(70)->Arg(80)->Arg(90)->Arg(100)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto toolkit = StartToolkit(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
