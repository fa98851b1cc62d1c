#include "figures/toolkit.h"

#include <clocale>
#include <cstdio>
#include <optional>

#include <QByteArray>
#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt's notes on its runtime directory (a warning that XDG_RUNTIME_DIR is unset, an error
// that it could not make one) are no concern of a drawing; every other message goes to
// stderr as usual.
void ToolkitMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QStandardPaths: "))) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The variables that would give the screen another scale or font resolution, and with
// them other pixels and other text metrics in every file.
constexpr const char* ScreenVariables[] = {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                                           "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_ENABLE_HIGHDPI_SCALING",
                                           "QT_FONT_DPI", "QT_DPI_ADJUSTMENT_POLICY", "QT_USE_PHYSICAL_DPI"};

// An environment variable with another value, or unset, while this lives; as it was after.
class TVariableFor {
 public:
  TVariableFor(const char* name, std::optional<QByteArray> value) : Name_(name) {
    if (qEnvironmentVariableIsSet(name)) Was_ = qgetenv(name);
    Set(value);
  }
  ~TVariableFor() { Set(Was_); }
  TVariableFor(const TVariableFor&) = delete;
  TVariableFor& operator=(const TVariableFor&) = delete;

 private:
  void Set(const std::optional<QByteArray>& value) {
    if (value)
      qputenv(Name_, *value);
    else
      qunsetenv(Name_);
  }
  const char* Name_;
  std::optional<QByteArray> Was_;
};

// Whether XDG_RUNTIME_DIR names a folder of this user's, which Qt takes as it is.
bool OwnRuntimeDirectory() {
  const QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
  struct stat status;
  return !folder.isEmpty() && lstat(folder.constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == geteuid();
}

}  // namespace

std::unique_ptr<QGuiApplication> StartToolkit(int& argc, char** argv) {
  qInstallMessageHandler(ToolkitMessages);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (const char* name : ScreenVariables) qunsetenv(name);
  std::unique_ptr<QGuiApplication> app;
  {
    // Qt looks for the runtime directory while it starts and makes the folder that
    // XDG_RUNTIME_DIR names, or $TMPDIR/runtime-$USER when it names none of this user's.
    // Then, while it starts, no runtime directory is named, and the folder it would make
    // instead lies under /dev/null, where no folder can be made.
    std::optional<TVariableFor> runtime, temporary;
    if (!OwnRuntimeDirectory()) {
      runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
      temporary.emplace("TMPDIR", QByteArray("/dev/null"));
    }
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  // The application object set the C locale from the environment; numbers in every
  // output are written with '.', whatever the user's locale says.
  std::setlocale(LC_NUMERIC, "C");
  return app;
}
