#include "sim/fleet.h"

#include <cmath>

#include "base/random.h"
#include "sim/state.h"

namespace {

TColor StartingColor(int32_t d) { return d <= 50 ? Green : d <= 70 ? Black : Yellow; }
TColor Lane1HomeColor(int32_t d) { return d <= 50 ? Olive : d <= 70 ? Black : Lime; }
TColor Lane2HomeColor(int32_t d) { return d <= 50 ? Green : d <= 70 ? Black : Yellow; }

// The last train is never closed by a cut (no vehicle follows vehicle 1000). Its
// vehicles get their own train's values, as a cut would have given them, so every
// record holds a size and a number that describe the train it is in.
void CloseLastTrain(int32_t trainCount) {
  const int32_t n = Lane1[VehicleCount].Seat;
  const int32_t first = VehicleCount - n + 1 < 1 ? 1 : VehicleCount - n + 1;
  for (int32_t m = first; m <= VehicleCount; ++m) {
    Lane1[m].TrainSize = n;
    Lane1[m].TrainNo = trainCount + 1;
    Lane2[m].TrainSize = Lane2[VehicleCount].Seat;
  }
}

}  // namespace

void SetUpFleet(TSetUpWindow& window) {
  TrainLen2 = window.TrainLengthSetting();
  TrainLen1 = window.TrainLengthSetting();
  window.ShowTrainLength(TrainLen2);
  window.ProcessMessages();
  LayOutFleet();
}

void LayOutFleet() {
  ++FleetLayouts;
  // First pass: lane-2 seats by TrainLen2, and the colours of every vehicle.
  for (int32_t k = 1; k <= VehicleCount; ++k) {
    Lane2[k].Seat = (k - 1) % TrainLen2;
    const int32_t start = Random(100);
    Lane1[k].Color = StartingColor(start);
    Lane2[k].Color = StartingColor(start);
    const int32_t home = Random(100);
    Lane1[k].HomeColor = Lane1HomeColor(home);
    Lane2[k].HomeColor = Lane2HomeColor(home);
  }

  // Second pass: queue the vehicles one Spacing apart and cut the queue into trains.
  Lane1[0].Pos = 0.0L;
  Lane1[0].Seat = 0;
  Lane2[0].Pos = 0.0L;
  Lane2[0].Seat = 0;
  long double lenAcc = static_cast<long double>(-Spacing);
  int32_t trainCount = 0;
  for (int32_t v = 1; v <= VehicleCount; ++v) {
    Lane1[v].Pos = Lane1[v - 1].Pos - static_cast<long double>(Spacing);
    Lane2[v].Pos = Lane2[v - 1].Pos - static_cast<long double>(Spacing);
    Lane1[v].Seat = Lane1[v - 1].Seat + 1;
    lenAcc = lenAcc + static_cast<long double>(Spacing);
    // Vehicle v would stretch the train beyond its length: it opens a new train and
    // closes the one that ends with vehicle v - 1.
    if (lenAcc > static_cast<long double>((TrainLen1 - 1) * Spacing)) {
      lenAcc = 0.0L;
      ++trainCount;
      Lane1[v].Seat = 1;
      Lane2[v].Seat = 0;
      const int32_t n = Lane1[v - 1].Seat;
      Lane1[v - 1].TrainSize = n;
      Lane1[v - 1].TrainNo = trainCount;
      Lane2[v - 1].TrainSize = Lane2[v - 1].Seat;
      // The ranges reach vehicle v too: it carries the closed train's values until
      // the next cut gives it its own.
      for (int32_t m = v - n; m <= v; ++m) {
        Lane1[m].TrainSize = n;
        Lane1[m].TrainNo = trainCount;
      }
      for (int32_t m = v - n; m <= v; ++m) Lane2[m].TrainSize = Lane2[v - 1].TrainSize;
    }
    Lane1[v].CloseGap = static_cast<int32_t>(std::llrint(static_cast<long double>(Lane1[v].Seat - 1) * 4.5L / 0.5L));
    Lane1[v].EntryTick = static_cast<int32_t>(-std::llrint(Lane1[v].Pos));
    Lane2[v].EntryTick = static_cast<int32_t>(-std::llrint(Lane2[v].Pos));
    SetState(Lane1[v], TState::Forming);
    SetState(Lane2[v], TState::Forming);
  }
  CloseLastTrain(trainCount);
}
