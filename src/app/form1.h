#pragma once
// The main window: RUN, the train-length and speed scroll bars with their edit boxes,
// STOP, the track picture between the strips, and the logos and credits at the bottom.
#include <cstdint>

#include "platform/forms.h"

// RUN clicked during a run starts a fresh run inside it, on the same stack, and that run's
// message points can take further clicks. Beyond this many runs on the stack a RUN click is
// ignored: a queue of clicks (an auto-clicker, a key held on the button) would otherwise nest
// runs until the stack overflows. Measured under X11, a mouse click nests a run in 3.7 KB of
// stack (4.2 KB in the address-sanitized build), so 100 levels take about 0.4 MB of the usual
// 8 MB, which would run out after some 2,000 levels; a person clicking by hand stays far
// below a hundred.
constexpr int32_t MaxRunDepth = 100;

class TForm1 : public TForm {
 public:
  TForm1();
  const char* ClassName() const override { return "TForm1"; }

  TButton* Run;
  TScrollBar* ScrollBar1;
  TLabel* Label2;
  TLabel* Label3;
  TEdit* Edit1;
  TButton* Stop;
  TScrollBar* ScrollBar2;
  TEdit* Edit2;
  TLabel* Label5;
  TImage* Image1;
  TImage* Image2;
  TImage* Image3;
  TLabel* Label6;
  TLabel* Label7;

  void FormCreate(TObject* Sender);
  void RunClick(TObject* Sender);
  void ScrollBar1Change(TObject* Sender);
  void StopClick(TObject* Sender);
  void ScrollBar2Change(TObject* Sender);

  // Closing the window while a run is in progress stops the run first; the window closes
  // once the outermost run has returned.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  bool Running() const { return RunDepth_ > 0; }
  int32_t RunDepth() const { return RunDepth_; }
  bool CloseRequested() const { return CloseRequested_; }

 private:
  int32_t RunDepth_ = 0;  // runs on the stack: RUN clicked during a run starts an inner one,
                          // up to MaxRunDepth
  bool CloseRequested_ = false;
};

extern TForm1* Form1;

// Copies the track picture into the main window at (0, 50); without a window or a picture
// it does nothing.
void ShowPicture();

// The client area that holds the controls, the whole picture and the logos.
constexpr int32_t Form1MinClientWidth = 937;
constexpr int32_t Form1MinClientHeight = 721;  // the logos end at 648 + 73
