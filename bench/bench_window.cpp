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

// ShowPicture in every tick of a whole run at train length 10, as the run loop calls it:
// the tick's track drawn, shown (timed), its dots erased, the passes, its train numbers.
static void BM_ShowTick(benchmark::State& state) {
  int32_t tick = LastTick + 1;
  for (auto _ : state) {
    if (tick > LastTick) {
      SetUpLanes(10);
      CreatePicture();
      WriteKmLabels();
      tick = 1;
    }
    DrawTrack();
    const auto start = std::chrono::steady_clock::now();
    ShowPicture();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    EraseDots();
    AdvanceTick(tick++);
    WriteTrainNumbers();
  }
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
