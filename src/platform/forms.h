#pragma once
// The form: one top-level window of the program, with its controls, its canvas and its
// events. Create runs once when the application creates the form; Paint runs every time
// the platform asks the window to show its content again (first shown, restored,
// uncovered), never because the program changed a control or drew into the window.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/graphics.h"

class QWidget;
class TFormWindow;
class TPictureSurface;

// What the program draws straight into the window: pictures copied onto the client area,
// shown at once, beneath the controls. Showing the same picture again sends only what was
// drawn into it since it was last shown.
class TFormCanvas {
 public:
  explicit TFormCanvas(TForm& owner) : Owner_(owner) {}
  void Draw(int32_t x, int32_t y, TBitmap& picture);

 private:
  TForm& Owner_;
  TPictureSurface* Surface_ = nullptr;  // made on the first Draw; a child of the window
};

using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TForm : public TObject {
 public:
  TForm();
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
  const char* ClassName() const override { return "TForm"; }

  void SetCaption(const std::string& caption);
  std::string Caption() const;
  void SetFont(const TFontSpec& font);
  const TFontSpec& Font() const { return Font_; }
  // The outer frame (title bar and borders included) where the window manager reports its
  // frame. The client area never gets smaller than the minimum client size; with no frame
  // reported the client area takes the whole outer size.
  void SetOuterBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetMinClientSize(int32_t width, int32_t height);
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;

  void Show();
  void Close();  // asks OnCloseQuery first, like a click on the window's close button
  bool Visible() const;

  // Controls in the order they were created.
  int32_t ComponentCount() const { return static_cast<int32_t>(Components_.size()); }
  TControl* Components(int32_t index) const { return Components_.at(static_cast<size_t>(index)); }
  TControl* FindComponent(const std::string& name) const;

  // Called by the application once the form and its controls exist: fixes the Tab key
  // order from the controls' tab orders and then raises OnCreate.
  void Loaded();

  TNotifyEvent OnCreate;
  TNotifyEvent OnPaint;
  TCloseQueryEvent OnCloseQuery;
  const std::unique_ptr<TFormCanvas> Canvas;

  QWidget* Widget() const;

 private:
  friend class TControl;
  friend class TFormWindow;
  void AddComponent(TControl* control) { Components_.push_back(control); }
  void RemoveComponent(TControl* control);
  void ApplyOuterBounds();
  bool QueryClose();

  TFormWindow* Window_;
  std::vector<TControl*> Components_;
  TFontSpec Font_;
  int32_t OuterLeft_ = 0, OuterTop_ = 0, OuterWidth_ = 0, OuterHeight_ = 0;
  int32_t MinClientWidth_ = 0, MinClientHeight_ = 0;
};
