// traincmp-cli: the simulation of the window program without a window.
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
    if (std::strncmp(a, "picture", 7) == 0 || std::strncmp(a, "space-time", 10) == 0) return true;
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
  std::unique_ptr<QCoreApplication> app;
  if (DrawsPictures(argc, argv)) {
    // The offscreen platform needs no display; a platform the user chose is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  return RunCommandLine(QCoreApplication::arguments());
}
