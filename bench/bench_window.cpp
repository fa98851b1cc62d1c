// The window's repaint: FormCreate as the platform runs it when the window is exposed
// (first shown, restored, uncovered), and the showing of each tick's picture, on Qt's
// offscreen platform, or on the display QT_QPA_PLATFORM names (xcb under xvfb-run: the
// picture then goes to an X server).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QExposeEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <ctime>

#include "display/picture.h"
#include "sim/driver.h"
#include "sim/state.h"
#include "sim/units.h"

#include "app/form1.h"
#include "platform/application.h"

// FormCreate itself, the window on screen and its tables built by the first one.
static void BM_FormCreate(benchmark::State& state) {
  for (auto _ : state) {
    Form1->FormCreate(nullptr);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormCreate)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

// A whole expose of the window, as the platform delivers it: the event, FormCreate, and the
// window's own painting.
static void BM_Expose(benchmark::State& state) {
  QWindow* window = Form1->Widget()->windowHandle();
  for (auto _ : state) {
    QExposeEvent expose(QRegion(0, 0, window->width(), window->height()));
    QCoreApplication::sendEvent(window, &expose);
    QCoreApplication::processEvents();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Expose)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

static double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ShowPicture in every tick of a whole run at train length 10, as the run loop calls it:
// the tick's track drawn, shown (timed), its dots erased, the passes, its train numbers.
// Wall time (the figure), and the processor time of the showing itself (cpu_us): on a display,
// wall time also counts waiting for the X server, which on a busy machine waits for a core.
static void BM_ShowTick(benchmark::State& state) {
  int32_t tick = LastTick + 1;
  double cpu = 0;
  for (auto _ : state) {
    if (tick > LastTick) {
      SetUpLanes(10);
      CreatePicture();
      WriteKmLabels();
      tick = 1;
    }
    DrawTrack();
    const double cpuStart = ThreadSeconds();
    const auto start = std::chrono::steady_clock::now();
    ShowPicture();
    const auto end = std::chrono::steady_clock::now();
    cpu += ThreadSeconds() - cpuStart;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    EraseDots();
    AdvanceTick(tick++);
    WriteTrainNumbers();
  }
  state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ShowTick)->UseManualTime()->Iterations(LastTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application on the stack, as the widget tests have it: it goes before the program's
  // own objects are destroyed at exit.
  QApplication app(argc, argv);
  Application->CreateForm(Form1);
  Form1->Show();
  QCoreApplication::processEvents();
  // On a display, the window must be on screen before anything it shows goes anywhere.
  for (int i = 0; i < 500 && !Form1->Widget()->windowHandle()->isExposed(); ++i)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Application->DestroyForms();
  return 0;
}
