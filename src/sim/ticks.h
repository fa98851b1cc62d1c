#pragma once
// The sequence of one tick of a run, written once in the window's order: draw the track,
// show it, wait for the tick's time, let messages through (and stop when asked), erase the
// dots, the passes, the numbers of the trains that started braking. The core draws nothing,
// so every step but the passes is the caller's: the window plugs in its picture, its pace and
// its messages, the companion its drawing and recording, the tests their reference frames.
#include <cstdint>

class TTickSteps {
 public:
  // The track as it stands after the passes of the tick before, drawn and shown.
  virtual void Draw(int32_t /*tick*/) {}
  virtual void Show(int32_t /*tick*/) {}
  virtual void Wait(int32_t /*tick*/) {}
  // Lets messages through; false ends the run before this tick's passes.
  virtual bool Messages(int32_t /*tick*/) { return true; }
  virtual void Erase(int32_t /*tick*/) {}
  // Just before the passes: what changes the lanes, or must be read before they move.
  virtual void BeforePasses(int32_t /*tick*/) {}
  virtual void TrainNumbers(int32_t /*tick*/) {}
  // What the caller records of the tick once its passes are done and its numbers written.
  virtual void AfterPasses(int32_t /*tick*/) {}

 protected:
  ~TTickSteps() = default;
};

// Runs the ticks first..last in order. Each sets Tick, then Draw, Show, Wait and Messages;
// then, unless Messages ended the run, sets Tick again (a run started from inside Messages
// leaves its own there), Erase, BeforePasses, the passes of every lane (which may leave
// vehicles unvisited, sim/deferral.h), TrainNumbers and AfterPasses.
void RunTicks(TTickSteps& steps, int32_t first, int32_t last);
