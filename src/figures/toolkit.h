#pragma once
// The start of Qt's GUI in traincmp-cli-draw, which draws into images and files only and
// never shows a window. Text needs a QGuiApplication, so there is one; what it would take
// from the environment of a desktop is kept from it:
// - it runs on the offscreen platform, whatever QT_QPA_PLATFORM says, so it needs no
//   display;
// - the screen's scale factors and font resolution are the plain ones, whatever the
//   variables that set them say, so one run draws the same bytes everywhere;
// - it makes no runtime directory: it looks for one at its start, and would make the
//   folder XDG_RUNTIME_DIR names, or $TMPDIR/runtime-$USER (/runtime-$USER when TMPDIR is
//   missing) where that names none; its notes about that are not printed;
// - numbers are written with '.', whatever the locale.
#include <memory>

class QGuiApplication;

std::unique_ptr<QGuiApplication> StartToolkit(int& argc, char** argv);
