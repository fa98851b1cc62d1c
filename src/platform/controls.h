#pragma once
// The controls of a form: button, horizontal scroll bar, edit box, label and picture box,
// each a few lines over a Qt widget. Positions and sizes are logical pixels of the
// form's client area. A control belongs to its form, which frees it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/graphics.h"

class QWidget;
class QImage;
class TForm;

class TObject {
 public:
  virtual ~TObject() = default;
  virtual const char* ClassName() const = 0;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TControl : public TObject {
 public:
  ~TControl() override;
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  const std::string& Name() const { return Name_; }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t Left() const;
  int32_t Top() const;
  int32_t Width() const;
  int32_t Height() const;
  void SetEnabled(bool enabled);
  bool Enabled() const;
  // Keyboard focus; on a window that is not active it becomes the control that gets the
  // focus when the window is activated.
  void SetFocus();
  bool Focused() const;
  // Place in the form's Tab key order; -1 means the control is not a tab stop.
  void SetTabOrder(int32_t order) { TabOrder_ = order; }
  int32_t TabOrder() const { return TabOrder_; }
  virtual void SetFont(const TFontSpec& font);
  const TFontSpec& Font() const { return Font_; }
  bool ParentFont() const { return ParentFont_; }

  QWidget* Widget() const { return Widget_; }

 protected:
  TControl(TForm& owner, std::string name, QWidget* widget);

 private:
  TForm* Owner_ = nullptr;
  std::string Name_;
  QWidget* Widget_;
  TFontSpec Font_;
  bool ParentFont_ = true;
  int32_t TabOrder_ = -1;
};

class TButton : public TControl {
 public:
  TButton(TForm& owner, std::string name);
  const char* ClassName() const override { return "TButton"; }
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void Click();  // as if the user clicked it
  TNotifyEvent OnClick;
};

// A horizontal scroll bar. An arrow click and a click on the track each move it by one
// position; OnChange follows every change of position, by the user or the program.
class TScrollBar : public TControl {
 public:
  TScrollBar(TForm& owner, std::string name);
  const char* ClassName() const override { return "TScrollBar"; }
  void SetParams(int32_t position, int32_t min, int32_t max);
  void SetPosition(int32_t position);
  int32_t Position() const;
  int32_t Min() const;
  int32_t Max() const;
  int32_t SmallChange() const;
  int32_t LargeChange() const;
  TNotifyEvent OnChange;
};

class TEdit : public TControl {
 public:
  TEdit(TForm& owner, std::string name);
  const char* ClassName() const override { return "TEdit"; }
  void SetText(const std::string& text);
  std::string Text() const;
};

// A label sizes itself to its text; with word wrap it keeps its width and takes the
// height of the wrapped lines.
class TLabel : public TControl {
 public:
  TLabel(TForm& owner, std::string name);
  const char* ClassName() const override { return "TLabel"; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void SetFont(const TFontSpec& font) override;
  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetWordWrap(bool wrap);
  bool WordWrap() const;

 private:
  void AdjustSize();
  int32_t WrapWidth_ = 0;  // the laid-out width, which word-wrapped text keeps
};

// A picture box that shows its picture stretched to fill the box.
class TImage : public TControl {
 public:
  TImage(TForm& owner, std::string name);
  const char* ClassName() const override { return "TImage"; }
  // Decodes a JPEG picture; damaged data leaves the box empty and returns false.
  bool LoadJpeg(const uint8_t* data, size_t size);
  bool Empty() const;
  const QImage& Picture() const;
};
