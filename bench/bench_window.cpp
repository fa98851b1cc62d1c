// The window's repaint: FormCreate as the platform runs it when the window is exposed
// (first shown, restored, uncovered), on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QExposeEvent>
#include <QWidget>
#include <QWindow>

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

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The application on the stack, as the widget tests have it: it goes before the program's
  // own objects are destroyed at exit.
  QApplication app(argc, argv);
  Application->CreateForm(Form1);
  Form1->Show();
  QCoreApplication::processEvents();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Application->DestroyForms();
  return 0;
}
