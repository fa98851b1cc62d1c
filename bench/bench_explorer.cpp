// The explorer's answers, offscreen: a jump to any tick, forwards or backwards, with its exact
// picture on the window (p50, p99 and the largest of many jumps); a parameter change, with the
// new scenario's summary, diagram and picture at the same tick, for ticks shown over the whole
// run and short, middle and longest trains, with and without a vehicle selected; a step of one
// tick with and without a vehicle selected; one tick of play; the memory the checkpoints of a
// whole run hold.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <vector>

#include "explorer/window.h"
#include "sim/lanes.h"

namespace {
TExplorerWindow* Window = nullptr;

TTimelineRun RunWithSpacing(int32_t spacing, int32_t length = 6) {
  TTimelineRun run;
  run.Length = length;
  run.Seed = 1;
  run.Scenario.SpacingPx = spacing;
  return run;
}

// A vehicle on the track of lane 2 at the tick shown, selected.
void SelectOnTrack() {
  for (int32_t k = FleetSize; k >= 1; --k)
    if (Lane2[k].Pos > 0.0L) {
      Window->Select(TSelection{2, k});
      return;
    }
  Window->Select(TSelection{2, 1});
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

// A parameter change shown at a tick (the first argument), trains of a length (the second),
// with a vehicle selected or not (the third): the new run's summary and events, the selected
// vehicle's rows, and its picture at that tick (its checkpoints up to there kept on the way);
// then the diagram, drawn next. The spacing goes from 14 to 15 and back (the fourth argument
// instead: from it to the next), within the range of every length.
static void BM_ParameterChange(benchmark::State& state) {
  const auto tick = static_cast<int32_t>(state.range(0));
  const auto length = static_cast<int32_t>(state.range(1));
  const int32_t least = state.range(3) != 0 ? static_cast<int32_t>(state.range(3)) : 14;
  Window->Apply(RunWithSpacing(least, length));
  Window->ShowTick(tick == 0 ? 2000 : tick);
  if (state.range(2) != 0) SelectOnTrack();
  Window->ShowTick(tick);
  std::vector<double> ms;
  double diagram = 0;
  int32_t spacing = least;
  for (auto _ : state) {
    spacing = spacing == least ? least + 1 : least;
    const auto start = std::chrono::steady_clock::now();
    Window->Apply(RunWithSpacing(spacing, length));
    const auto shown = std::chrono::steady_clock::now();
    ms.push_back(Milliseconds(shown - start));
    Window->ShowDiagram();
    diagram += Milliseconds(std::chrono::steady_clock::now() - shown);
  }
  Percentiles(state, ms);
  state.counters["diagram_ms"] = diagram / static_cast<double>(ms.size());
  state.counters["runs"] = static_cast<double>(Window->Runs());
  Window->Deselect();
}
BENCHMARK(BM_ParameterChange)
    ->ArgNames({"tick", "length", "selected", "spacing"})
    ->ArgsProduct({{0, 500, 1000, 1500, 2000, 2500, 3000, 3500, 4000, 4500, 5000}, {1, 6, MaxTrainLength}, {0}, {0}})
    ->ArgsProduct({{0, 2500, 5000}, {1, MaxTrainLength}, {1}, {0}})
    // The densest the range allows (the least spacing, 6 px) is the heaviest run of all.
    ->ArgsProduct({{0, 5000}, {1, MaxTrainLength}, {0}, {6}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

// A step of one tick on, as the Right key makes it, with a vehicle selected or not: the picture,
// and the selected vehicle's row and panel.
static void BM_Step(benchmark::State& state) {
  Window->Apply(RunWithSpacing(14));
  while (Window->Timeline().Extend(1000)) {}
  Window->ShowTick(1000);
  if (state.range(0) != 0) SelectOnTrack();
  std::vector<double> ms;
  for (auto _ : state) {
    if (Window->Shown() >= LastTick) Window->ShowTick(1000);
    const auto start = std::chrono::steady_clock::now();
    Window->ShowTick(Window->Shown() + 1);
    ms.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  Percentiles(state, ms);
  state.counters["row"] = Window->SelectedTraceRow().empty() ? 0 : 1;
  Window->Deselect();
}
BENCHMARK(BM_Step)->ArgName("selected")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2000);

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
