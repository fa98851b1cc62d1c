/*
 * Puts a thin control object over each Qt widget. A derived constructor makes its widget as a
 * child of the form's window and hands it to TControl, which registers the control with the form
 * and deletes the widget at the end. Text, geometry and enabled state live in the widget, so the
 * getters ask Qt and no second copy has to be kept in step. Qt signals reach the program through
 * OnClick and OnChange, which may be left empty.
 */
#include "platform/controls.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "platform/forms.h"
#include "platform/jpeg.h"
#include "platform/qtfont.h"
#include "platform/widgets_p.h"

TControl::TControl(TForm& owner, std::string name, QWidget* widget)
    : Owner_(&owner), Name_(std::move(name)), Widget_(widget) {
  Widget_->setObjectName(QString::fromStdString(Name_));
  // No focus unless a derived constructor asks for it afterwards, as the button, scroll bar and
  // edit box do.
  Widget_->setFocusPolicy(Qt::NoFocus);
  owner.AddComponent(this);
}

TControl::~TControl() {
  // The form's destructor empties its list before it deletes the controls, so this removal then
  // finds nothing and cannot upset that loop.
  Owner_->RemoveComponent(this);
  // Deleting the widget also takes it off its Qt parent, so the window will not delete it a second
  // time. The window must therefore outlive its controls.
  delete Widget_;
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  Widget_->setGeometry(left, top, std::max<int32_t>(0, width), std::max<int32_t>(0, height));
}
int32_t TControl::Left() const { return Widget_->x(); }
int32_t TControl::Top() const { return Widget_->y(); }
int32_t TControl::Width() const { return Widget_->width(); }
int32_t TControl::Height() const { return Widget_->height(); }
void TControl::SetEnabled(bool enabled) { Widget_->setEnabled(enabled); }
bool TControl::Enabled() const { return Widget_->isEnabled(); }
void TControl::SetFocus() { Widget_->setFocus(Qt::OtherFocusReason); }
// Asks the window for its focus widget instead of using hasFocus(), so the answer also holds while
// the window is inactive.
bool TControl::Focused() const { return Widget_->window()->focusWidget() == Widget_; }

void TControl::SetFont(const TFontSpec& font) {
  Font_ = font;
  ParentFont_ = false;
  Widget_->setFont(QFontOf(font));
}

TButton::TButton(TForm& owner, std::string name)
    : TControl(owner, std::move(name), new QPushButton(owner.Widget())) {
  auto* button = static_cast<QPushButton*>(Widget());
  button->setFocusPolicy(Qt::StrongFocus);
  button->setAutoDefault(false);
  // OnClick is looked up at each click, so it can be set or replaced after construction.
  QObject::connect(button, &QPushButton::clicked, [this] {
    if (OnClick) OnClick(this);
  });
}
void TButton::SetCaption(const std::string& caption) {
  static_cast<QPushButton*>(Widget())->setText(QString::fromStdString(caption));
}
std::string TButton::Caption() const {
  return static_cast<QPushButton*>(Widget())->text().toStdString();
}
void TButton::Click() { static_cast<QPushButton*>(Widget())->click(); }

TScrollBar::TScrollBar(TForm& owner, std::string name)
    : TControl(owner, std::move(name), new TScrollBarWidget(owner.Widget())) {
  auto* bar = static_cast<QScrollBar*>(Widget());
  bar->setFocusPolicy(Qt::StrongFocus);
  // One position per arrow click and per click on the track.
  bar->setSingleStep(1);
  bar->setPageStep(1);
  // Qt emits valueChanged only when the value really differs, so setting the current position
  // again raises no OnChange.
  QObject::connect(bar, &QScrollBar::valueChanged, [this](int) {
    if (OnChange) OnChange(this);
  });
}
void TScrollBar::SetParams(int32_t position, int32_t min, int32_t max) {
  auto* bar = static_cast<QScrollBar*>(Widget());
  const QSignalBlocker quiet(bar);  // a change made while laying out raises no event
  // The range must come first, because setValue clamps to it: going from 0..99 to position 500 of
  // 0..1000, the reverse order would stop at 99.
  bar->setRange(min, max);
  bar->setValue(position);
}
void TScrollBar::SetPosition(int32_t position) { static_cast<QScrollBar*>(Widget())->setValue(position); }
int32_t TScrollBar::Position() const { return static_cast<QScrollBar*>(Widget())->value(); }
int32_t TScrollBar::Min() const { return static_cast<QScrollBar*>(Widget())->minimum(); }
int32_t TScrollBar::Max() const { return static_cast<QScrollBar*>(Widget())->maximum(); }
int32_t TScrollBar::SmallChange() const { return static_cast<QScrollBar*>(Widget())->singleStep(); }
int32_t TScrollBar::LargeChange() const { return static_cast<QScrollBar*>(Widget())->pageStep(); }

// Right and Up step forward, Left and Down back; QScrollBar by itself would let Up lower the
// position. The steps stop at the ends of the range, and a real change still arrives at OnChange
// through valueChanged.
void TScrollBarWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
      triggerAction(SliderSingleStepSub);
      break;
    case Qt::Key_Right:
    case Qt::Key_Up:
      triggerAction(SliderSingleStepAdd);
      break;
    default:
      QScrollBar::keyPressEvent(event);
      // Leaves without accepting, since the base class has already decided whether the key goes on
      // to the parent.
      return;
  }
  event->accept();
}

TEdit::TEdit(TForm& owner, std::string name)
    : TControl(owner, std::move(name), new QLineEdit(owner.Widget())) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->setFocusPolicy(Qt::StrongFocus);
  edit->setTextMargins(0, 0, 0, 0);
}
void TEdit::SetText(const std::string& text) {
  static_cast<QLineEdit*>(Widget())->setText(QString::fromStdString(text));
}
std::string TEdit::Text() const { return static_cast<QLineEdit*>(Widget())->text().toStdString(); }

TLabel::TLabel(TForm& owner, std::string name)
    : TControl(owner, std::move(name), new QLabel(owner.Widget())) {
  auto* label = static_cast<QLabel*>(Widget());
  label->setMargin(0);
  label->setContentsMargins(0, 0, 0, 0);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
void TLabel::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Remembered before AdjustSize resizes the widget, which then no longer tells the laid-out
  // width. The height given here does not last, as the text decides it.
  WrapWidth_ = width;
  TControl::SetBounds(left, top, width, height);
  AdjustSize();
}
void TLabel::SetFont(const TFontSpec& font) {
  TControl::SetFont(font);
  AdjustSize();
}
void TLabel::SetCaption(const std::string& caption) {
  static_cast<QLabel*>(Widget())->setText(QString::fromStdString(caption));
  AdjustSize();
}
std::string TLabel::Caption() const { return static_cast<QLabel*>(Widget())->text().toStdString(); }
void TLabel::SetWordWrap(bool wrap) {
  static_cast<QLabel*>(Widget())->setWordWrap(wrap);
  AdjustSize();
}
bool TLabel::WordWrap() const { return static_cast<QLabel*>(Widget())->wordWrap(); }
// Must run after each change that affects the text's size. For example, a label laid out 200 wide
// may shrink to 80 without wrapping; turning wrapping on goes back to 200, not 80, because the
// width comes from WrapWidth_.
void TLabel::AdjustSize() {
  auto* label = static_cast<QLabel*>(Widget());
  if (label->wordWrap())
    label->resize(WrapWidth_, label->heightForWidth(WrapWidth_));
  else
    label->resize(label->sizeHint());
}

TImage::TImage(TForm& owner, std::string name)
    : TControl(owner, std::move(name), new TImageBox(owner.Widget())) {}

bool TImage::LoadJpeg(const uint8_t* data, size_t size) {
  auto* box = static_cast<TImageBox*>(Widget());
  const TDecodedImage decoded = DecodeJpeg(data, size);
  // Cleared before the result is checked, so a failed load also drops the picture shown before.
  box->Picture = QImage();
  if (!decoded.Empty()) {
    QImage picture(decoded.Width, decoded.Height, QImage::Format_RGB32);
    // Row y starts at y x Width in Pixels, so with a width of 640 row 2 starts at 1280; the
    // product is taken in size_t to avoid 32-bit overflow. The words are copied unchanged, so they
    // must already be in Qt's RGB32 layout.
    for (int32_t y = 0; y < decoded.Height; ++y)
      std::copy_n(decoded.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(decoded.Width),
                  decoded.Width, reinterpret_cast<uint32_t*>(picture.scanLine(y)));
    box->Picture = std::move(picture);
  }
  // Needed after a failure too, so that the old picture leaves the screen.
  box->update();
  return !decoded.Empty();
}
bool TImage::Empty() const { return static_cast<TImageBox*>(Widget())->Picture.isNull(); }
const QImage& TImage::Picture() const { return static_cast<TImageBox*>(Widget())->Picture; }

void TImageBox::paintEvent(QPaintEvent*) {
  if (Picture.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Each axis is scaled on its own, without keeping proportions: a 100 x 50 picture in a 200 x 200
  // box grows 2 times across and 4 times down.
  painter.drawImage(rect(), Picture);
}
