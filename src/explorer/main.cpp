// The explorer's start: its command line, checked before any window opens, then the window.
#include <QApplication>
#include <QGuiApplication>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <xcb/xcb.h>

#include "base/streams.h"
#include "explorer/command.h"
#include "explorer/window.h"
#include "explorer/xlib_loss.h"

namespace {
// Qt aborts when it cannot open its display, and its X11 plugin calls exit(1) from its event
// loop when the display goes away: either way one line says so and the program leaves with 1.
// While it starts, the first of its complaints is kept: it names the display (Qt's last words,
// which end the program, only say that no platform plugin could start).
std::atomic<bool> Starting{false};
QString FirstComplaint;
xcb_connection_t* DisplayConnection = nullptr;
std::atomic<bool> LossReported{false};
QtMessageHandler PassOn = nullptr;

void Complaints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QString line = message.section(QLatin1Char('\n'), 0, 0);
  if (Starting) {
    if (type != QtFatalMsg && type != QtCriticalMsg) {
      if (FirstComplaint.isEmpty() && type != QtDebugMsg && type != QtInfoMsg) FirstComplaint = line;
      return;
    }
    const QString reason = FirstComplaint.isEmpty() ? line : FirstComplaint;
    std::fprintf(stderr, "traincmp-explorer: cannot open the display (%s); without a desktop, try: xvfb-run traincmp-explorer\n",
                 qPrintable(reason));
    std::_Exit(1);
  }
  if (DisplayConnection != nullptr && xcb_connection_has_error(DisplayConnection) != 0) {
    if (!LossReported.exchange(true))
      std::fprintf(stderr, "traincmp-explorer: lost the connection to the display (%s)\n", qPrintable(line));
    if (type == QtFatalMsg) std::_Exit(1);
    return;
  }
  if (PassOn != nullptr) PassOn(type, context, message);
}

void XlibConnectionLost() {
  if (!LossReported.exchange(true))
    std::fprintf(stderr, "traincmp-explorer: lost the connection to the display (the X server went away)\n");
}

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  // A closed standard stream never becomes a file the explorer saves (base/streams.h).
  HoldStandardStreams();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  TExplorerRequest request;
  if (TOutcome failure = ParseExplorer(arguments, request)) {
    std::fprintf(stderr, "traincmp-explorer: %s\n", failure->Message.c_str());
    return failure->Status;
  }
  if (request.Help) {
    const std::string help = ExplorerHelp();
    errno = 0;
    if (std::fwrite(help.data(), 1, help.size(), stdout) == help.size() && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "traincmp-explorer: cannot write to standard output: %s\n", std::strerror(errno != 0 ? errno : EIO));
    return 1;
  }
  if (!DisplayAvailable()) {
    std::fprintf(stderr, "traincmp-explorer: no display to open (DISPLAY and WAYLAND_DISPLAY are not set); "
                         "without a desktop, try: xvfb-run traincmp-explorer\n");
    return 1;
  }
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  // A write to a display that has gone must fail as an error to report, not end the program
  // with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  Starting = true;
  PassOn = qInstallMessageHandler(Complaints);
  QApplication app(argc, argv);
  if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
    DisplayConnection = x11->connection();
    OnXlibConnectionLost(XlibConnectionLost);
  }
  Starting = false;
  QApplication::setOrganizationName("traincmp");
  QApplication::setApplicationName("traincmp-explorer");
  QGuiApplication::setDesktopFileName("traincmp-explorer");
  TExplorerWindow window(request.Run, request.At, request.Scenario.value_or(""));
  window.show();
  const int status = QApplication::exec();
  DisplayConnection = nullptr;
  return status;
}
