#include "platform/forms.h"

#include <QCloseEvent>
#include <QExposeEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "platform/application.h"
#include "platform/qtfont.h"
#include "platform/widgets_p.h"

TFormWindow::TFormWindow(TForm& form) : QWidget(nullptr), Form_(form) {
  // The client area has the colour of a button face, as dialogs of the desktop do.
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  FrameRecheck_.setSingleShot(true);
  QObject::connect(&FrameRecheck_, &QTimer::timeout, this, [this] {
    CheckFrame();
    if (--FrameRechecksLeft_ > 0) {
      FrameRecheck_.start(FrameRecheck_.interval() * 4);
    } else if (windowHandle() != nullptr && windowHandle()->isExposed()) {
      Placing_ = false;  // on screen, and the frame has stayed as fitted: placed
    }
  });
}

void TFormWindow::CheckFrame() {
  const QWindow* window = windowHandle();
  if (!Placing_ || window == nullptr) return;
  if (window->windowStates() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
    Placing_ = false;  // the user or the window manager has taken over
    return;
  }
  // Until the window manager has put the window on screen, the frame it reports may be half
  // built, and a geometry request sent in the meantime can be overtaken by the manager's own.
  if (!window->isExposed()) return;
  if (!FrameKnown || window->frameMargins() != AppliedFrame) Form_.ApplyOuterBounds();
}

bool TFormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle()) {
    if (event->type() == QEvent::Expose && windowHandle()->isExposed() && Form_.OnPaint) {
      Exposing = true;
      Form_.OnPaint(&Form_);
      Exposing = false;
    }
    // The window manager tells the frame only once the window is on screen; from then on,
    // while the window is first placed, the client size is fitted so that the outer frame
    // has the size the form asks for.
    if (Placing_ && (event->type() == QEvent::Expose || event->type() == QEvent::Move ||
                     event->type() == QEvent::Resize)) {
      CheckFrame();
      FrameRechecksLeft_ = 3;
      FrameRecheck_.start(50);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFormWindow::closeEvent(QCloseEvent* event) {
  if (Form_.QueryClose())
    event->accept();
  else
    event->ignore();
}

TPictureSurface::TPictureSurface(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted from the picture, so Qt need not clear the area first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TPictureSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  for (const QRect& rect : event->region()) painter.drawImage(rect, Picture, rect);
}

void TFormCanvas::Draw(int32_t x, int32_t y, TBitmap& picture) {
  if (Surface_ == nullptr) {
    Surface_ = new TPictureSurface(Owner_.Widget());
    Surface_->lower();  // beneath every control
  }
  TPictureSurface& surface = *Surface_;
  const QImage& source = static_cast<const TBitmap&>(picture).Image();  // reading marks nothing
  picture.TakeChanges(surface.Changes);
  const QRect place(x, y, source.width(), source.height());
  // The whole picture is copied and shown when it is another picture than the one shown last,
  // when it has moved or been hidden, and during an expose; otherwise only what was drawn into
  // it since it was last shown.
  const bool whole = surface.Shown != picture.Serial() || surface.Picture.size() != source.size() ||
                     surface.Picture.format() != source.format() || surface.geometry() != place ||
                     surface.isHidden() || static_cast<TFormWindow*>(Owner_.Widget())->Exposing;
  if (whole) {
    surface.Changes.assign(1, TPixelRect{0, 0, source.width(), source.height()});
    surface.Shown = picture.Serial();
  }
  if (surface.Picture.size() != source.size() || surface.Picture.format() != source.format())
    surface.Picture = QImage(source.size(), source.format());
  // Copy the pixels into the surface's own buffer: no allocation per frame, and the
  // program's picture stays unshared, so drawing into it never has to copy it first.
  QVector<QRect> rects;
  rects.reserve(static_cast<qsizetype>(surface.Changes.size()));
  for (const TPixelRect& r : surface.Changes) {
    const size_t bytes = static_cast<size_t>(r.Width) * 4;
    for (int32_t j = r.Top; j < r.Top + r.Height; ++j)
      std::memcpy(reinterpret_cast<uint32_t*>(surface.Picture.scanLine(j)) + r.Left,
                  reinterpret_cast<const uint32_t*>(source.constScanLine(j)) + r.Left, bytes);
    rects.append(QRect(r.Left, r.Top, r.Width, r.Height));
  }
  if (surface.geometry() != place) surface.setGeometry(place);
  if (surface.isHidden()) surface.show();
  if (rects.isEmpty()) return;  // nothing drawn since the last show: the screen has it all
  // The changes come band by band and left to right, as a region keeps its rectangles.
  QRegion region;
  region.setRects(rects.constData(), static_cast<int>(rects.size()));
  // On screen now, not at the next turn of the message loop: at once, or, during an expose,
  // with the paint and flush of the window that follows it.
  if (static_cast<TFormWindow*>(Owner_.Widget())->Exposing)
    surface.update(region);
  else
    surface.repaint(region);
}

TForm::TForm() : Canvas(std::make_unique<TFormCanvas>(*this)), Window_(new TFormWindow(*this)) {
  Window_->winId();  // the platform window exists from now on, so it can be watched
  Window_->windowHandle()->installEventFilter(Window_);
  SetFont(Font_);
}

TForm::~TForm() {
  Application->Forget(this);
  std::vector<TControl*> controls;
  controls.swap(Components_);
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) delete *it;
  delete Window_;
}

void TForm::RemoveComponent(TControl* control) {
  Components_.erase(std::remove(Components_.begin(), Components_.end(), control), Components_.end());
}

TControl* TForm::FindComponent(const std::string& name) const {
  for (TControl* control : Components_)
    if (control->Name() == name) return control;
  return nullptr;
}

QWidget* TForm::Widget() const { return Window_; }

void TForm::SetCaption(const std::string& caption) {
  Window_->setWindowTitle(QString::fromStdString(caption));
}
std::string TForm::Caption() const { return Window_->windowTitle().toStdString(); }

void TForm::SetFont(const TFontSpec& font) {
  Font_ = font;
  Window_->setFont(QFontOf(font));
}

void TForm::SetOuterBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  OuterLeft_ = left;
  OuterTop_ = top;
  OuterWidth_ = width;
  OuterHeight_ = height;
  ApplyOuterBounds();
}

void TForm::SetMinClientSize(int32_t width, int32_t height) {
  MinClientWidth_ = width;
  MinClientHeight_ = height;
  ApplyOuterBounds();
}

void TForm::ApplyOuterBounds() {
  QMargins frame;
  if (Window_->isVisible() && Window_->windowHandle() != nullptr) {
    frame = Window_->windowHandle()->frameMargins();
    Window_->FrameKnown = true;
    Window_->AppliedFrame = frame;
  }
  const int32_t width = std::max(MinClientWidth_, OuterWidth_ - frame.left() - frame.right());
  const int32_t height = std::max(MinClientHeight_, OuterHeight_ - frame.top() - frame.bottom());
  if (Window_->FrameKnown) {
    // Place the client area itself: while the window manager is still reporting its frame,
    // pos() can lag behind, and a move() judged by it would leave the window where it was.
    const QRect client(OuterLeft_ + frame.left(), OuterTop_ + frame.top(), width, height);
    if (Window_->geometry() != client) Window_->setGeometry(client);
  } else {
    if (Window_->size() != QSize(width, height)) Window_->resize(width, height);
    // Before it is shown, a top-level widget's position is the top-left corner of its frame.
    if (Window_->pos() != QPoint(OuterLeft_, OuterTop_)) Window_->move(OuterLeft_, OuterTop_);
  }
}

int32_t TForm::ClientWidth() const { return Window_->width(); }
int32_t TForm::ClientHeight() const { return Window_->height(); }

void TForm::Show() {
  Window_->show();
  ApplyOuterBounds();
}

void TForm::Close() { Window_->close(); }
bool TForm::Visible() const { return Window_->isVisible(); }

bool TForm::QueryClose() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Loaded() {
  // The Tab key visits the tab stops in the order of their tab orders.
  std::vector<TControl*> stops;
  for (TControl* control : Components_)
    if (control->TabOrder() >= 0) stops.push_back(control);
  std::stable_sort(stops.begin(), stops.end(),
                   [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
  if (OnCreate) OnCreate(this);
}
