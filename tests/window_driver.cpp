// Drives the real main window on the real display (run it under xvfb-run; it needs no
// window manager) and measures what a user would notice:
//   pace [--repaints]    wall time of 500 ticks at the top speed; with --repaints, a genuine
//                        repaint request every 100 ms meanwhile, as in soak
//   soak [--ticks N]     a run with a genuine repaint request every 100 ms; resident memory
//                        after tick 100 and at the end (exit 1 if it grew by more than 5 MB
//                        or if no repaint reached the form)
//   close [--at-tick N]  a close request at tick N, the way a window manager sends it; the
//                        time until the event loop has returned, and the form's exit status
// Every mode presses RUN from inside the message loop, as a click would, and watches the
// run from a 0 ms timer, which fires at the run loop's message point once a tick.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/form1.h"
#include "base/streams.h"
#include "platform/application.h"
#include "sim/state.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Resident set size of this process in bytes.
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

double Megabytes(int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

int Usage() {
  std::fprintf(stderr,
               "usage: window_driver pace [--repaints]\n"
               "       window_driver soak [--ticks N]     (N in 101..5000, default 5000)\n"
               "       window_driver close [--at-tick N]  (N in 1..5000, default 50)\n");
  return 2;
}

// Sets the top speed and presses RUN from inside the message loop once the window is on
// screen and its first repaint is done, as a user's click would come. The watcher runs at
// every message point of the run.
// A window not on screen within ShowLimitS seconds, far beyond what a busy machine takes,
// never will be: the driver then fails instead of waiting for the test's timeout.
constexpr double ShowLimitS = 120.0;

void StartRunFromLoop(QTimer& watcher) {
  Form1->ScrollBar2->SetPosition(100);
  auto* untilShown = new QTimer;
  const Clock::time_point start = Clock::now();
  QObject::connect(untilShown, &QTimer::timeout, [untilShown, &watcher, start] {
    const QWindow* window = Form1->Widget()->windowHandle();
    if (window == nullptr || !window->isExposed()) {
      if (SecondsBetween(start, Clock::now()) < ShowLimitS) return;
      std::fprintf(stderr, "window_driver: the window was not on screen within %.0f s\n", ShowLimitS);
      std::_Exit(1);
    }
    untilShown->deleteLater();
    untilShown->stop();
    QTimer::singleShot(100, [&watcher] {
      watcher.start(0);
      Form1->Run->Click();  // returns when the run has ended
      watcher.stop();
    });
  });
  untilShown->start(10);
}

// How long each FormCreate run by a repaint took, in ms.
std::vector<double> FormCreateMs;

// Counts the repaints that reach the form, and lets each still run FormCreate, timed.
void CountRepaints(int32_t& repaints) {
  const TNotifyEvent original = Form1->OnPaint;
  Form1->OnPaint = [&repaints, original](TObject* sender) {
    ++repaints;
    const Clock::time_point start = Clock::now();
    original(sender);
    FormCreateMs.push_back(SecondsBetween(start, Clock::now()) * 1000.0);
  };
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A bare window laid over the picture and taken away again: without a compositor the X
// server then sends the form an Expose for the uncovered area. It paints nothing (a plain
// window, not a widget with a backing store), so, like another program's window, it costs
// the form's process no painting of its own. Every 50 ms the cover is either shown or
// hidden, so a repaint reaches the form every 100 ms.
// Each step is one request and returns at once: a step that waited for the server would
// process events itself, and the closer could then close the form while the cover is on
// screen. The cover never keeps the program alive on its own either.
void RequestRepaints(QWindow& cover, QTimer& requests) {
  // A tool tip bypasses the window manager and never keeps the application alive. Its
  // platform window goes before the application does, which closes the display connection.
  cover.setFlags(Qt::ToolTip | Qt::FramelessWindowHint);
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&cover] { cover.destroy(); });
  QObject::connect(&requests, &QTimer::timeout, [&cover] {
    if (cover.isVisible()) {
      cover.hide();
    } else {
      cover.setGeometry(Form1->Widget()->geometry().adjusted(100, 100, -100, -100));
      cover.show();
    }
  });
}

int Pace(bool repaintRequests) {
  int32_t repaints = 0;
  QWindow cover;
  QTimer requests;
  if (repaintRequests) {
    CountRepaints(repaints);
    RequestRepaints(cover, requests);
  }
  Clock::time_point first{}, last{}, previous{};
  int32_t seen = 0;
  // Where the time goes: the longest tick, and the ticks that took longer than a 4 ms
  // tick can take when the loop keeps up (the wait releases on whole milliseconds).
  double longestMs = 0.0;
  int32_t longestTick = 0, slowTicks = 0;
  // With repaints: the time ticks with a repaint at their message point took beyond 4 ms.
  double repaintExcessMs = 0.0;
  int32_t repaintsSeen = 0;
  QTimer watcher;
  int32_t repaintsBefore = 0;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (Tick == seen) return;
    seen = Tick;
    const Clock::time_point now = Clock::now();
    if (Tick == 1) {
      first = now;
      repaintsBefore = repaints;
      if (repaintRequests) requests.start(50);
    }
    if (Tick > 1 && Tick <= 501) {
      const double ms = SecondsBetween(previous, now) * 1000.0;
      if (ms > longestMs) longestMs = ms, longestTick = Tick - 1;
      if (ms > 5.0) ++slowTicks;
      if (repaints != repaintsSeen && ms > 4.0) repaintExcessMs += ms - 4.0;
    }
    previous = now;
    repaintsSeen = repaints;
    if (Tick == 501) {
      last = now;
      requests.stop();
      cover.hide();
      repaints -= repaintsBefore;
      Form1->Stop->Click();
    }
  });
  StartRunFromLoop(watcher);
  // Close the window once the run has returned.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (seen > 0 && !Form1->Running()) Form1->Close();
  });
  closer.start(10);
  const int status = Application->Run();
  if (seen < 501) {
    std::fprintf(stderr, "pace: the run ended at tick %d, before tick 501\n", seen);
    return 1;
  }
  std::printf("pace: 500 ticks at speed 100 in %.3f s\n", SecondsBetween(first, last));
  std::printf("pace: longest tick %d, %.1f ms; ticks over 5 ms: %d\n", longestTick, longestMs, slowTicks);
  if (repaintRequests) {
    std::printf("pace: repaints during the 500 ticks: %d; their ticks took %.1f ms beyond 4 ms in all\n", repaints,
                repaintExcessMs);
    std::printf("pace: FormCreate of a repaint, median %.2f ms\n", Median(FormCreateMs));
    if (repaints == 0) {
      std::fprintf(stderr, "pace: no repaint request reached the form\n");
      return 1;
    }
  }
  return status;
}

int Soak(int32_t ticks) {
  int32_t repaints = 0;
  CountRepaints(repaints);
  QWindow cover;
  QTimer repaintRequests;
  RequestRepaints(cover, repaintRequests);
  int64_t atTick100 = 0;
  int32_t seen = 0;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (Tick == seen) return;
    seen = Tick;
    if (Tick == 100) atTick100 = ResidentBytes();
    // A shorter soak stops at its tick; the whole run ends by itself after tick 5000.
    if (ticks < 5000 && Tick >= ticks) Form1->Stop->Click();
  });
  StartRunFromLoop(watcher);
  int64_t atEnd = 0;
  int32_t repaintsInRun = 0;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (seen == 0 || Form1->Running()) return;
    closer.stop();
    repaintRequests.stop();
    cover.hide();
    atEnd = ResidentBytes();
    repaintsInRun = repaints;
    Form1->Close();
  });
  QTimer::singleShot(0, [&] {
    repaintRequests.start(50);
    closer.start(10);
  });
  const int status = Application->Run();

  const double growth = Megabytes(atEnd - atTick100);
  std::printf("soak: ticks %d, repaints %d\n", seen, repaintsInRun);
  std::printf("soak: resident after tick 100 %.1f MB, at the end %.1f MB, difference %+.1f MB\n",
              Megabytes(atTick100), Megabytes(atEnd), growth);
  if (seen < ticks) {
    std::fprintf(stderr, "soak: the run ended at tick %d, before tick %d\n", seen, ticks);
    return 1;
  }
  if (repaintsInRun == 0) {
    std::fprintf(stderr, "soak: no repaint request reached the form\n");
    return 1;
  }
  if (atEnd - atTick100 > 5 * 1024 * 1024) {
    std::fprintf(stderr, "soak: resident memory grew by more than 5 MB\n");
    return 1;
  }
  return status;
}

Clock::time_point CloseRequestedAt{};

int Close(int32_t atTick) {
  int32_t seen = 0;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (Tick == seen) return;
    seen = Tick;
    if (Tick == atTick && CloseRequestedAt == Clock::time_point{}) {
      CloseRequestedAt = Clock::now();
      // What a window manager's close request becomes in Qt: a close event on the
      // top-level widget, which asks the form's close query.
      Form1->Widget()->close();
    }
  });
  StartRunFromLoop(watcher);
  const int status = Application->Run();
  if (CloseRequestedAt == Clock::time_point{}) {
    std::fprintf(stderr, "close: the run ended at tick %d, before tick %d\n", seen, atTick);
    return 1;
  }
  // Forms and the GUI are gone: only the return from main is left.
  const double ms = SecondsBetween(CloseRequestedAt, Clock::now()) * 1000.0;
  std::printf("close: requested at tick %d, last tick %d, program ends %.1f ms later, status %d\n",
              atTick, seen, ms, status);
  return status;
}

bool ReadCount(int argc, char** argv, const char* option, int32_t min, int32_t max, int32_t& value) {
  if (argc == 2) return true;
  if (argc != 4 || std::strcmp(argv[2], option) != 0) return false;
  char* end = nullptr;
  const long number = std::strtol(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || number < min || number > max) return false;
  value = static_cast<int32_t>(number);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  HoldStandardStreams();
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  int32_t count = 0;
  bool repaints = false;
  if (mode == "pace") {
    repaints = argc == 3 && std::strcmp(argv[2], "--repaints") == 0;
    if (argc != 2 && !repaints) return Usage();
  } else if (mode == "soak") {
    count = 5000;
    if (!ReadCount(argc, argv, "--ticks", 101, 5000, count)) return Usage();
  } else if (mode == "close") {
    count = 50;
    if (!ReadCount(argc, argv, "--at-tick", 1, 5000, count)) return Usage();
  } else {
    return Usage();
  }
  if (!DisplayAvailable()) {
    std::fprintf(stderr, "window_driver: no display; run it under xvfb-run\n");
    return 1;
  }
  Application->Initialize(argc, argv);
  Application->CreateForm(Form1);
  if (mode == "pace") return Pace(repaints);
  if (mode == "soak") return Soak(count);
  return Close(count);
}
