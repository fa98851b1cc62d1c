#include "app/form1.h"

#include <string>

#include "app/logos.h"
#include "app/pacing.h"
#include "display/picture.h"
#include "kinematics/profiles.h"
#include "platform/application.h"
#include "base/clock.h"
#include "base/random.h"
#include "sim/driver.h"
#include "sim/fleet.h"
#include "sim/state.h"
#include "sim/ticks.h"
#include "sim/units.h"

TForm1* Form1 = nullptr;

namespace {

// The set-up's view of the window: the train-length scroll bar, its edit box, and the
// application's message processing.
class TFormSetUp final : public TSetUpWindow {
 public:
  explicit TFormSetUp(TForm1& form) : Form_(form) {}
  int32_t TrainLengthSetting() override { return Form_.ScrollBar1->Position(); }
  void ShowTrainLength(int32_t length) override { Form_.Edit1->SetText(std::to_string(length)); }
  void ProcessMessages() override { Application->ProcessMessages(); }

 private:
  TForm1& Form_;
};

TFontSpec BoldFont(int32_t pixelHeight) { return TFontSpec{"MS Sans Serif", pixelHeight, true}; }

template <class T>
T* Place(T* control, int32_t left, int32_t top, int32_t width, int32_t height) {
  control->SetBounds(left, top, width, height);
  return control;
}

}  // namespace

TForm1::TForm1() {
  SetCaption("Orbel Train Creation Algoritm Comparisons");
  SetFont(TFontSpec{"MS Sans Serif", 11, false});
  SetMinClientSize(Form1MinClientWidth, Form1MinClientHeight);
  SetOuterBounds(69, 116, 939, 750);

  // Created in the order the layout gives; later controls lie above earlier ones.
  Label2 = Place(new TLabel(*this, "Label2"), 112, 16, 62, 24);
  Label2->SetFont(BoldFont(19));
  Label2->SetCaption("TRAIN");
  Label3 = Place(new TLabel(*this, "Label3"), 184, 16, 84, 24);
  Label3->SetFont(BoldFont(19));
  Label3->SetCaption("LENGTH");
  Label5 = Place(new TLabel(*this, "Label5"), 536, 16, 69, 24);
  Label5->SetFont(BoldFont(19));
  Label5->SetCaption("SPEED");
  Image1 = Place(new TImage(*this, "Image1"), 408, 648, 113, 73);
  Image1->LoadJpeg(LogoCentre, LogoCentreSize);
  Image2 = Place(new TImage(*this, "Image2"), 8, 648, 129, 73);
  Image2->LoadJpeg(LogoLeft, LogoLeftSize);
  Image3 = Place(new TImage(*this, "Image3"), 784, 648, 137, 73);
  Image3->LoadJpeg(LogoRight, LogoRightSize);
  Label6 = Place(new TLabel(*this, "Label6"), 584, 656, 137, 65);
  Label6->SetFont(BoldFont(16));
  Label6->SetWordWrap(true);
  Label6->SetCaption("Developed by the traincmp team");
  Label7 = Place(new TLabel(*this, "Label7"), 200, 656, 137, 65);
  Label7->SetFont(BoldFont(16));
  Label7->SetWordWrap(true);
  Label7->SetCaption("Funded by its own volunteers");
  Run = Place(new TButton(*this, "Run"), 8, 16, 73, 25);
  Run->SetFont(BoldFont(19));
  Run->SetCaption("RUN");
  Run->SetTabOrder(0);
  ScrollBar1 = Place(new TScrollBar(*this, "ScrollBar1"), 304, 16, 177, 25);
  ScrollBar1->SetParams(10, 1, 10);
  ScrollBar1->SetEnabled(false);
  ScrollBar1->SetTabOrder(1);
  Edit1 = Place(new TEdit(*this, "Edit1"), 272, 16, 25, 25);
  Edit1->SetFont(BoldFont(16));
  Edit1->SetText("10");
  Edit1->SetTabOrder(2);
  Stop = Place(new TButton(*this, "Stop"), 848, 16, 73, 25);
  Stop->SetFont(BoldFont(19));
  Stop->SetCaption("STOP");
  Stop->SetTabOrder(3);
  ScrollBar2 = Place(new TScrollBar(*this, "ScrollBar2"), 656, 16, 185, 25);
  ScrollBar2->SetParams(100, 8, 100);
  ScrollBar2->SetTabOrder(4);
  Edit2 = Place(new TEdit(*this, "Edit2"), 608, 16, 41, 25);
  Edit2->SetFont(BoldFont(16));
  Edit2->SetText("100");
  Edit2->SetTabOrder(5);

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnPaint = [this](TObject* sender) { FormCreate(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  Run->OnClick = [this](TObject* sender) { RunClick(sender); };
  ScrollBar1->OnChange = [this](TObject* sender) { ScrollBar1Change(sender); };
  Stop->OnClick = [this](TObject* sender) { StopClick(sender); };
  ScrollBar2->OnChange = [this](TObject* sender) { ScrollBar2Change(sender); };
}

// Runs when the window is created and whenever the platform asks it to repaint, also in
// the middle of a run. The tables depend on the manoeuvre constants alone, which are the
// same every time: the first run builds every table, and a repaint keeps them as they are.
void TForm1::FormCreate(TObject*) {
  EnsureSplitAllowance();
  ScrollBar1->SetEnabled(true);
  SetPalette();
  CreatePicture();
  Randomize();
  SetManoeuvreConstants();
  Edit1->SetText("10");
  EnsureGapProfile();
  EnsureSlowProfile();
  EnsureRiseProfiles();
  EnsureBrakeProfile();
  ShowPicture();
}

void TForm1::RunClick(TObject*) {
  if (CloseRequested_) return;  // the window is on its way out: no new run
  if (RunDepth_ >= MaxRunDepth) return;  // a click beyond the nesting bound is ignored
  ++RunDepth_;
  ScrollBar1->SetEnabled(false);
  SetRunConstants();
  Stop->SetFocus();
  StopFlag = false;
  CreatePicture();
  WriteKmLabels();
  TFormSetUp setUp(*this);
  SetUpFleet(setUp);
  // The window's steps of each tick: its picture shown, the pace of the speed control, its
  // messages and STOP.
  struct TWindowTick final : TTickSteps {
    TForm1& Form;
    int32_t LastTickMs = TickClock.Read();
    int32_t TickMs = 0;
    explicit TWindowTick(TForm1& form) : Form(form) {}
    void Draw(int32_t) override { DrawTrack(); }
    void Show(int32_t) override { ShowPicture(); }
    // Wait on the monotonic clock, from the previous release; no messages are processed meanwhile.
    void Wait(int32_t) override { LastTickMs = WaitForTick(LastTickMs, TickMs, TickClock.Read, TickClock.Pause); }
    bool Messages(int32_t) override {
      SpeedSetting = Form.ScrollBar2->Position();
      Form.Edit2->SetText(std::to_string(SpeedSetting));
      Application->ProcessMessages();
      TickMs = TickMsFor(SpeedSetting);
      return !StopFlag;
    }
    void Erase(int32_t) override { EraseDots(); }
    void TrainNumbers(int32_t) override { WriteTrainNumbers(); }
  } steps(*this);
  steps.Messages(0);  // the speed read and messages let through once before the first tick
  RunTicks(steps, 1, LastTick);
  ShowPicture();
  --RunDepth_;
  if (RunDepth_ == 0 && CloseRequested_) Close();
}

void TForm1::ScrollBar1Change(TObject*) {
  TrainLen2 = ScrollBar1->Position();
  Edit1->SetText(std::to_string(TrainLen2));
  Application->ProcessMessages();
}

void TForm1::StopClick(TObject*) {
  StopFlag = true;
  Run->SetFocus();
  ScrollBar1->SetEnabled(true);
  ShowPicture();
  Application->ProcessMessages();
}

void TForm1::ScrollBar2Change(TObject*) {
  SpeedSetting = ScrollBar2->Position();
  Edit2->SetText(std::to_string(SpeedSetting));
}

void TForm1::FormCloseQuery(TObject*, bool& CanClose) {
  if (RunDepth_ == 0) return;
  // A run is on the stack: end it at its next stop test, and close once it has returned.
  StopFlag = true;
  CloseRequested_ = true;
  CanClose = false;
}

void ShowPicture() {
  TForm* form = Application->MainForm();
  if (Bitmap == nullptr || form == nullptr) return;
  form->Canvas->Draw(PictureLeft, PictureTop, *Bitmap);
}
