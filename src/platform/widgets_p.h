#pragma once
// Qt widgets behind the platform classes; used only inside the platform layer.
#include <QImage>
#include <QMargins>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "platform/graphics.h"

class TForm;

// The top-level window of a form.
class TFormWindow : public QWidget {
 public:
  explicit TFormWindow(TForm& form);
  // Watches the platform window: expose requests raise the form's OnPaint, and while the
  // window is first placed, the frame the window manager reports fixes the client size.
  bool eventFilter(QObject* watched, QEvent* event) override;
  QMargins AppliedFrame;
  bool FrameKnown = false;
  // While the form's OnPaint runs for an expose: Qt paints and flushes the window right after
  // it, so a picture shown meanwhile joins that paint instead of being flushed on its own.
  bool Exposing = false;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Fits the client size again if the frame the window manager reports has changed.
  void CheckFrame();

  TForm& Form_;
  // A window manager may announce its frame after the last geometry event it causes, and
  // that announcement reaches no widget as an event. So every geometry event is followed
  // by a few later looks at the frame: 50 ms after it, then 200 and 800 ms after each look.
  QTimer FrameRecheck_;
  int32_t FrameRechecksLeft_ = 0;
  // The frame is fitted for the first placement only: until the window is on screen and its
  // last look at the frame has passed, or until it is maximised, minimised or made full
  // screen. From then on its size and place belong to the user and the window manager; a
  // maximised frame, for one, has extents of its own, and fitting it would undo the maximise.
  bool Placing_ = true;
};

// The part of the client area that the program's pictures are copied onto.
class TPictureSurface : public QWidget {
 public:
  explicit TPictureSurface(QWidget* parent);
  QImage Picture;                  // what the surface shows
  uint64_t Shown = 0;              // the serial of the picture it was last given
  std::vector<TPixelRect> Changes; // what is copied from it this time

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A horizontal scroll bar that sets a value. Qt's scroll bar turns its arrow keys the way a
// document scrolls (Left raises the value, Up lowers it); here the arrow keys go the way of
// the desktop's value controls: Left and Down lower the value, Right and Up raise it. Every
// other key, the mouse and the wheel work as Qt's scroll bar has them.
class TScrollBarWidget : public QScrollBar {
 public:
  explicit TScrollBarWidget(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A picture box: its picture stretched to fill it.
class TImageBox : public QWidget {
 public:
  explicit TImageBox(QWidget* parent) : QWidget(parent) {}
  QImage Picture;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
