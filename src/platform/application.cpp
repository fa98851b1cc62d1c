#include "platform/application.h"

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

struct TApplication::TGui {
  int* Argc = nullptr;
  std::unique_ptr<QApplication> App;
};

namespace {

TApplication TheApplication;

// Qt ends the program with an abort when it cannot open its display. While the GUI starts,
// its complaints are held back; if it cannot start, the first of them (which names the
// display) goes out in one line and the program leaves with a plain error status.
QString FirstComplaint;

void FatalToExit(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    if (FirstComplaint.isEmpty() && type != QtDebugMsg && type != QtInfoMsg) FirstComplaint = message;
    return;
  }
  const QString reason = FirstComplaint.isEmpty() ? message : FirstComplaint;
  const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
  std::fprintf(stderr, "%s: cannot open the display (%s); without a desktop, try: xvfb-run %s\n",
               name.constData(), qPrintable(reason.section(QLatin1Char('\n'), 0, 0)), name.constData());
  std::_Exit(1);
}

void FreeFormsBeforeQtEnds() { TheApplication.DestroyForms(); }

}  // namespace

TApplication* Application = &TheApplication;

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
  const QtMessageHandler previous = qInstallMessageHandler(FatalToExit);
  Gui_->Argc = &argc;
  Gui_->App = std::make_unique<QApplication>(*Gui_->Argc, argv);
  qInstallMessageHandler(previous);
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
  Gui_->App.reset();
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
