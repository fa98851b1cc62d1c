#pragma once
// The explorer's fields of numbers, whose text is what counts: a value typed stays as typed
// until the companion's rules have judged it (the window shows why one is refused beside it),
// never cut to a range or rounded to the field's decimals while it is typed; and what names a
// run the way "copy as command" does.
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "explorer/run_choice.h"

class QLabel;
class QWidget;

// A field of a number, a QSpinBox or a QDoubleSpinBox (`Box`, of values `Value`). Any text may
// be typed; the value it has for Qt is the number it reads as (the last one where it reads as
// none), and the text stays as typed until the window shows a value of its own (ShowValue) or
// the arrows step it. The arrows step within Bounds; Qt's own range is wider, so that Qt never
// brings a typed number into a range of its own.
template <class Box, class Value>
class TTypedField : public Box {
 public:
  explicit TTypedField(QWidget* parent) : Box(parent) {
    this->setKeyboardTracking(false);
    QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this, [this] { Edited_ = true; });
  }
  void SetBounds(Value lo, Value hi) {
    Lo_ = lo;
    Hi_ = hi;
    // Qt's range a digit wider than the bounds, which its size follows; a number typed beyond it
    // reads as none and stays as typed too.
    const double most = std::max(std::abs(static_cast<double>(lo)), std::abs(static_cast<double>(hi)));
    double wide = 99;
    while (wide < most * 10) wide = wide * 10 + 9;
    this->setRange(static_cast<Value>(-wide), static_cast<Value>(wide));
    this->update();  // the arrows
  }
  Value Lo() const { return Lo_; }
  Value Hi() const { return Hi_; }
  // What the field holds, as typed (without the spaces around it).
  std::string Typed() const { return this->lineEdit()->text().trimmed().toStdString(); }
  // Whether the text was typed since the window last showed a value.
  bool Edited() const { return Edited_; }
  // The arrows: from the value, within the bounds, on the grid of the field's steps.
  void stepBy(int steps) override {
    Edited_ = false;
    this->setValue(std::clamp(Stepped(this->value(), steps), Lo_, Hi_));
    this->selectAll();
  }

 protected:
  QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
  void fixup(QString&) const override {}
  typename QAbstractSpinBox::StepEnabled stepEnabled() const override {
    typename QAbstractSpinBox::StepEnabled enabled = QAbstractSpinBox::StepNone;
    if (this->value() < Hi_) enabled |= QAbstractSpinBox::StepUpEnabled;
    if (this->value() > Lo_) enabled |= QAbstractSpinBox::StepDownEnabled;
    return enabled;
  }
  // The text while it is typed, and after, as long as `value` is what it reads as.
  bool KeepsText(Value value, Value read) const { return Edited_ && (this->hasFocus() || value == read); }
  virtual Value Stepped(Value from, int steps) const = 0;
  bool Edited_ = false;

 private:
  Value Lo_ = 0, Hi_ = 0;
};

class TWholeBox : public TTypedField<QSpinBox, int> {
 public:
  explicit TWholeBox(QWidget* parent);
  // The window's value: the text is that value's.
  void ShowValue(int64_t value);

 protected:
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  int Stepped(int from, int steps) const override;
};

// A field of a decimal on a grid of `places` decimals.
class TDecimalBox : public TTypedField<QDoubleSpinBox, double> {
 public:
  TDecimalBox(QWidget* parent, int32_t places);
  void ShowValue(long double value);

 protected:
  double valueFromText(const QString& text) const override;
  QString textFromValue(double value) const override;
  double Stepped(double from, int steps) const override;

 private:
  int32_t Places_;
};

// Shows a field's refusal: the reason in its label (hidden when there is none) and the field
// marked invalid (its "invalid" property, which the window's style colours).
void ShowFieldError(QWidget* field, QLabel* label, const std::string& error);

// The companion's check of an explorer option's value as typed ("length", "ticks", "at"): the
// message of the command line without its hint, empty when the value is sound. `lastTick` is the
// run's, for --at.
std::string OptionValueError(const char* option, const std::string& text, int32_t lastTick = 0);

// Whether two runs are the same: length, seed, ticks, lane 2's changes, the detectors, the
// criterion and every scenario parameter and table, bit for bit.
bool SameRun(const TTimelineRun& a, const TTimelineRun& b);

// The run as "copy as command" gives it, with what is as the defaults left out: "--length 6
// --set spacing_px=14"; empty for the defaults.
std::string RunWords(const TTimelineRun& run);
