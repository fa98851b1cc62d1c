#include "platform/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

struct TApplication::TGui {
  int* Argc = nullptr;
  std::unique_ptr<QApplication> App;
};

namespace {

std::string ProgramName = "traincmp";
QtMessageHandler PassOn = nullptr;  // the handler that was in place before ours

// Qt ends the program with an abort when it cannot open its display. While the GUI starts,
// its complaints are held back; if it cannot start, the first of them (which names the
// display) goes out in one line and the program leaves with a plain error status.
std::atomic<bool> Starting{false};
QString FirstComplaint;

// Once the GUI runs on X11: its connection to the X server. When the server goes away, Qt's
// X11 plugin says so and calls exit(1) from inside its event loop, and whatever the program
// was doing may add complaints of its own on the way; only the first goes out, as one line
// that says the display is gone.
xcb_connection_t* DisplayConnection = nullptr;
std::atomic<bool> DisplayLossReported{false};

void PassOnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (PassOn != nullptr) {
    PassOn(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

void Complaints(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (Starting) {
    if (type != QtFatalMsg) {
      if (FirstComplaint.isEmpty() && type != QtDebugMsg && type != QtInfoMsg) FirstComplaint = message;
      return;
    }
    const QString reason = FirstComplaint.isEmpty() ? message : FirstComplaint;
    std::fprintf(stderr, "%s: cannot open the display (%s); without a desktop, try: xvfb-run %s\n",
                 ProgramName.c_str(), qPrintable(reason.section(QLatin1Char('\n'), 0, 0)),
                 ProgramName.c_str());
    std::_Exit(1);
  }
  if (DisplayConnection != nullptr && xcb_connection_has_error(DisplayConnection) != 0) {
    if (!DisplayLossReported.exchange(true))
      std::fprintf(stderr, "%s: lost the connection to the display (%s)\n", ProgramName.c_str(),
                   qPrintable(message.section(QLatin1Char('\n'), 0, 0)));
    // A fatal complaint would abort; there is nothing left to show or save, so just leave.
    if (type == QtFatalMsg) std::_Exit(1);
    return;
  }
  PassOnMessage(type, context, message);
}

void FreeFormsBeforeQtEnds() { Application->DestroyForms(); }

}  // namespace

// The one application object lives on the heap and is never destroyed by exit(). The
// toolkit may call exit() from inside its own event loop (the X11 plugin does when the
// display goes away); an exit-time destructor would then free the windows, and the GUI
// itself, beneath the loop that is still using them. Run() frees both once the loop returns.
TApplication* Application = new TApplication;

TApplication::TApplication() : Gui_(std::make_unique<TGui>()) {}

TApplication::~TApplication() {
  DestroyForms();
  Gui_->App.reset();
}

void TApplication::Initialize(int& argc, char** argv) {
  if (QCoreApplication::instance() != nullptr) return;
  if (argc > 0 && argv[0] != nullptr) {
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    QCoreApplication::setApplicationName(QString::fromStdString(name));
  }
  ProgramName = QCoreApplication::applicationName().toStdString();
  Starting = true;
  PassOn = qInstallMessageHandler(Complaints);
  Gui_->Argc = &argc;
  Gui_->App = std::make_unique<QApplication>(*Gui_->Argc, argv);
  if (auto* x11 = Gui_->App->nativeInterface<QNativeInterface::QX11Application>())
    DisplayConnection = x11->connection();
  Starting = false;
  // A complaint held back while starting, now that the GUI did start, goes out as usual.
  if (!FirstComplaint.isEmpty()) qWarning("%s", qPrintable(FirstComplaint));
}

void TApplication::Adopt(TForm* form) {
  Forms_.emplace_back(form);
  if (MainForm_ == nullptr) MainForm_ = form;
  // The forms' widgets must go before the GUI application does, whoever owns it.
  static bool registered = false;
  if (!registered && QCoreApplication::instance() != nullptr) {
    qAddPostRoutine(FreeFormsBeforeQtEnds);
    registered = true;
  }
}

void TApplication::Forget(TForm* form) {
  if (MainForm_ == form) MainForm_ = nullptr;
}

void TApplication::DestroyForms() {
  MainForm_ = nullptr;
  std::vector<std::unique_ptr<TForm>> forms;
  forms.swap(Forms_);
  while (!forms.empty()) forms.pop_back();
}

int TApplication::Run() {
  if (QCoreApplication::instance() == nullptr || MainForm_ == nullptr) return 0;
  MainForm_->Show();
  const int status = QCoreApplication::exec();
  DestroyForms();
  DisplayConnection = nullptr;  // closed with the GUI
  Gui_->App.reset();
  qInstallMessageHandler(PassOn);
  return status;
}

void TApplication::ProcessMessages() {
  if (QCoreApplication::instance() == nullptr) return;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::quit();
}

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}
