// The explorer's answers, offscreen: a jump to any tick, forwards or backwards, with its exact
// picture on the window (p50, p99 and the largest of many jumps); a parameter change, with the
// new scenario's summary, diagram and picture at the same tick; one tick of play; the memory the
// checkpoints of a whole run hold.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

#include "explorer/window.h"

namespace {
TExplorerWindow* Window = nullptr;

TTimelineRun RunWithSpacing(int32_t spacing) {
  TTimelineRun run;
  run.Length = 6;
  run.Seed = 1;
  run.Scenario.SpacingPx = spacing;
  return run;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The times of many calls, as counters: their median, 99th percentile and largest.
void Percentiles(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.back();
}
}  // namespace

// Jumps to random ticks of a run whose checkpoints are all kept (as after a second or so idle).
static void BM_Jump(benchmark::State& state) {
  Window->Apply(RunWithSpacing(14));
  while (Window->Timeline().Extend(1000)) {}
  std::mt19937 random(1);
  std::uniform_int_distribution<int32_t> tick(0, LastTick);
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Window->ShowTick(tick(random));
    ms.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  Percentiles(state, ms);
  state.counters["checkpoint_MB"] = static_cast<double>(Window->Timeline().CheckpointBytes()) / 1e6;
}
BENCHMARK(BM_Jump)->Unit(benchmark::kMillisecond)->Iterations(2000);

// A parameter change shown at tick 2600: the new run's summary and events, and its picture at
// that tick (its checkpoints up to there kept on the way); then the diagram, drawn next.
static void BM_ParameterChange(benchmark::State& state) {
  Window->Apply(RunWithSpacing(14));
  Window->ShowTick(2600);
  std::vector<double> ms;
  double diagram = 0;
  int32_t spacing = 14;
  for (auto _ : state) {
    spacing = spacing == 14 ? 15 : 14;
    const auto start = std::chrono::steady_clock::now();
    Window->Apply(RunWithSpacing(spacing));
    const auto shown = std::chrono::steady_clock::now();
    ms.push_back(Milliseconds(shown - start));
    Window->ShowDiagram();
    diagram += Milliseconds(std::chrono::steady_clock::now() - shown);
  }
  Percentiles(state, ms);
  state.counters["diagram_ms"] = diagram / static_cast<double>(ms.size());
}
BENCHMARK(BM_ParameterChange)->Unit(benchmark::kMillisecond)->Iterations(40);

// One tick of play, as the play timer shows it: the next tick's picture on the window.
static void BM_PlayTick(benchmark::State& state) {
  Window->Apply(RunWithSpacing(14));
  std::vector<double> ms;
  for (auto _ : state) {
    if (Window->Shown() >= LastTick) Window->ShowTick(0);
    const auto start = std::chrono::steady_clock::now();
    Window->ShowTick(Window->Shown() + 1);
    ms.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  Percentiles(state, ms);
}
BENCHMARK(BM_PlayTick)->Unit(benchmark::kMillisecond)->Iterations(5000);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  TExplorerWindow window(RunWithSpacing(14), 0, "");
  window.show();
  Window = &window;
  benchmark::RunSpecifiedBenchmarks();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  benchmark::Shutdown();
  return 0;
}
