#pragma once
// Fleet set-up: the same stream of 1000 vehicles laid out in both lanes at the
// start of every run.
#include <cstdint>

// What the set-up needs of the window, which supplies it: the train-length control's
// position, the echo of the length, and the point where the window processes its
// pending messages (the user may move the control then; lane 2 follows it live).
class TSetUpWindow {
 public:
  virtual int32_t TrainLengthSetting() = 0;
  virtual void ShowTrainLength(int32_t length) = 0;
  virtual void ProcessMessages() = 0;

 protected:
  ~TSetUpWindow() = default;
};

// The set-up as RUN performs it: reads the train length from the window's control (once
// for each lane, the last lane first), shows it, lets the window process its pending messages once, then lays
// out the fleet.
void SetUpFleet(TSetUpWindow& window);

// Lays out every lane of the table of lanes from its train length and Spacing: colours,
// seats, trains, positions, entry ticks and the Forming state. Draws colours from the
// random generator, two draws a vehicle that every lane shares. The queue is cut into
// trains by the first lane's train length; a lane whose leaders sit at 0 numbers its
// seats by its own.
void LayOutFleet();
