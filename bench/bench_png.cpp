// Writing the space-time diagram of a whole run (length 4, seed 1) as PNG through Qt's writer
// at each of its qualities (which set zlib's level), and through libpng with one fixed filter
// at several zlib levels and strategies, for the diagram and for the track picture at tick 2500
// of the same run; the file's size in the counter "bytes". The drawing is made once, outside
// the timing.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "analysis/run.h"
#include "figures/diagram.h"
#include "figures/figure.h"
#include "figures/pictures.h"
#include "figures/png.h"
#include "figures/toolkit.h"

namespace {

const QImage& Diagram() {
  static const QImage image = [] {
    TRunOptions options;
    options.Length = 4;
    options.Seed = 1;
    options.SpaceTime = true;
    EnsureProfilesBuilt(TScenario());
    const TRunResult result = RunOnce(options, nullptr);
    return RenderImage(SpaceTimeSize(result.SpaceTime),
                       [&](QPainter& painter) { DrawSpaceTime(painter, result.SpaceTime); });
  }();
  return image;
}

const QImage& TrackPicture() {
  static const QImage image = [] {
    TPictures pictures;
    Drawing = &pictures;
    TRunOptions options;
    options.Length = 4;
    options.Seed = 1;
    options.Ticks = 2500;
    options.PictureAt = 2500;
    EnsureProfilesBuilt(TScenario());
    RunOnce(options, nullptr);
    Drawing = nullptr;
    return pictures.Kept();
  }();
  return image;
}

// The file through libpng: image 0 the diagram, 1 the track picture; a fixed filter (0 none,
// 1 sub, 2 up, 3 average, 4 Paeth, 5 libpng's choice among all five per row), a zlib level and
// strategy (0 default, 1 filtered, 3 run lengths).
void BM_PngEncoding(benchmark::State& state) {
  const QImage& image = state.range(0) == 0 ? Diagram() : TrackPicture();
  static const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                                PNG_ALL_FILTERS};
  const TPngEncoding encoding{filters[state.range(1)], static_cast<int>(state.range(2)), static_cast<int>(state.range(3))};
  size_t size = 0;
  for (auto _ : state) size = PngOf(image, encoding).size();
  state.counters["bytes"] = static_cast<double>(size);
  const bool chosen = encoding.Filters == PngEncoding.Filters && encoding.Level == PngEncoding.Level &&
                      encoding.Strategy == PngEncoding.Strategy;
  state.SetLabel(chosen ? "the encoding chosen" : "");
}
BENCHMARK(BM_PngEncoding)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 4, 5}, {1, 2, 3, 4, 6}, {Z_DEFAULT_STRATEGY}})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 3}, {Z_FILTERED, Z_RLE}})
    ->Unit(benchmark::kMillisecond);

// The file at each of Qt's PNG qualities (-1: libpng's default, what QImage::save writes).
void BM_PngQuality(benchmark::State& state) {
  const QImage& image = Diagram();
  const int quality = static_cast<int>(state.range(0));
  size_t size = 0;
  for (auto _ : state) size = PngOf(image, quality).size();
  state.counters["bytes"] = static_cast<double>(size);
  state.SetLabel(quality == PngQuality ? "the quality chosen" : "");
}
// The track picture through Qt's writer at the quality it used.
void BM_PngQualityTrack(benchmark::State& state) {
  const QImage& image = TrackPicture();
  size_t size = 0;
  for (auto _ : state) size = PngOf(image, PngQuality).size();
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PngQualityTrack)->Unit(benchmark::kMillisecond);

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
