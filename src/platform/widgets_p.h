#pragma once
// Qt widgets behind the platform classes; used only inside the platform layer.
#include <QImage>
#include <QMargins>
#include <QWidget>

class TForm;

// The top-level window of a form.
class TFormWindow : public QWidget {
 public:
  explicit TFormWindow(TForm& form);
  // Watches the platform window: expose requests raise the form's OnPaint, and the frame
  // the window manager reports fixes the client size.
  bool eventFilter(QObject* watched, QEvent* event) override;
  QMargins AppliedFrame;
  bool FrameKnown = false;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  TForm& Form_;
};

// The part of the client area that the program's pictures are copied onto.
class TPictureSurface : public QWidget {
 public:
  explicit TPictureSurface(QWidget* parent);
  QImage Picture;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A picture box: its picture stretched to fill it.
class TImageBox : public QWidget {
 public:
  explicit TImageBox(QWidget* parent) : QWidget(parent) {}
  QImage Picture;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
