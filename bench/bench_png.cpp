// Writing the space-time diagram of a whole run (length 4, seed 1) as PNG: Qt's image writer
// (libpng's defaults: zlib level 6 and a filter chosen per row) against our writer
// (figures/png.h) with each zlib level, strategy and filter measured, the file's size in the
// counter "bytes". The drawing is made once, outside the timing.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <zlib.h>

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

void BM_QtWriter(benchmark::State& state) {
  const QImage& image = Diagram();
  qsizetype size = 0;
  for (auto _ : state) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    size = bytes.size();
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_QtWriter)->Unit(benchmark::kMillisecond);

const char* const FilterNames[] = {"none", "sub", "up", "adaptive"};
const char* const StrategyNames[] = {"default", "filtered", "huffman", "rle"};

void BM_OurWriter(benchmark::State& state) {
  const QImage& image = Diagram();
  TPngSettings settings;
  settings.Level = static_cast<int>(state.range(0));
  settings.Strategy = static_cast<int>(state.range(1));
  settings.Filter = static_cast<TPngFilter>(state.range(2));
  size_t size = 0;
  for (auto _ : state) size = PngOf(image, settings).size();
  state.counters["bytes"] = static_cast<double>(size);
  state.SetLabel(std::string("level ") + std::to_string(settings.Level) + ", " + StrategyNames[settings.Strategy] +
                 ", " + FilterNames[state.range(2)]);
}
BENCHMARK(BM_OurWriter)
    ->ArgsProduct({{1, 3, 4, 6}, {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);
// zlib's fastest without matches, and its run lengths at their most.
BENCHMARK(BM_OurWriter)->Args({1, Z_HUFFMAN_ONLY, 2})->Args({9, Z_RLE, 2})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto toolkit = StartToolkit(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
