// traincmp-cli: the simulation of the window program without a window.
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QCoreApplication>
#include <QGuiApplication>

#include "cli/commands.h"

namespace {

// Pictures need fonts, and fonts need a GUI application; everything else runs on a
// plain core application, which starts faster.
bool DrawsPictures(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    while (*a == '-') ++a;
    if (a == argv[i]) continue;
    if (std::strncmp(a, "picture", 7) == 0 || std::strncmp(a, "space-time", 10) == 0 || std::strncmp(a, "plot", 4) == 0 ||
        std::strncmp(a, "video", 5) == 0)
      return true;
  }
  return false;
}

// Qt's note that it chose a runtime directory of its own is no error of the run; every
// other message goes to stderr as usual.
void ToolkitMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith("QStandardPaths: ")) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(ToolkitMessages);
  // A write beyond the file-size limit fails with EFBIG and is reported like any other
  // write error, instead of killing the program without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  std::unique_ptr<QCoreApplication> app;
  if (DrawsPictures(argc, argv)) {
    // Pictures are drawn into images, never shown: the offscreen platform serves whatever
    // QT_QPA_PLATFORM says (empty, a platform without its display, a name Qt does not know).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  // The application object set the C locale from the environment; numbers in every output
  // are written with '.', whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  return RunCommandLine(QCoreApplication::arguments());
}
