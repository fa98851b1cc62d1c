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

// Qt ends the program with an abort when it cannot open its display; say so in one line
// and leave with a plain error status instead.
void FatalToExit(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s: cannot start the window (%s); without a desktop, try xvfb-run %s\n",
                 qPrintable(QCoreApplication::applicationName()),
                 qPrintable(message.section(QLatin1Char('\n'), 0, 0)),
                 qPrintable(QCoreApplication::applicationName()));
    std::_Exit(1);
  }
  if (type != QtDebugMsg && type != QtInfoMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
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
