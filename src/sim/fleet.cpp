#include "sim/fleet.h"

#include <cmath>

#include "base/random.h"
#include "kinematics/scenario.h"
#include "sim/lanes.h"
#include "sim/state.h"

TColor Lane1HomeColor(int32_t d) { return d <= 50 ? Olive : d <= 70 ? Black : Lime; }
TColor Lane2HomeColor(int32_t d) { return d <= 50 ? Green : d <= 70 ? Black : Yellow; }

namespace {

TColor StartingColor(int32_t d) { return d <= 50 ? Green : d <= 70 ? Black : Yellow; }

// A cut before vehicle v closes the train of n vehicles that ends with vehicle v - 1, the
// trainCount-th. The ranges reach vehicle v too: it carries the closed train's values
// until the next cut gives it its own.
void Cut(const TLane& lane, int32_t v, int32_t n, int32_t trainCount) {
  TVehicle* const l = lane.Vehicles;
  if (lane.FirstSeat == 1) {
    l[v].Seat = 1;
    l[v - 1].TrainSize = n;
    l[v - 1].TrainNo = trainCount;
    for (int32_t m = v - n; m <= v; ++m) {
      l[m].TrainSize = n;
      l[m].TrainNo = trainCount;
    }
  } else {
    l[v].Seat = 0;
    l[v - 1].TrainSize = l[v - 1].Seat;
    for (int32_t m = v - n; m <= v; ++m) l[m].TrainSize = l[v - 1].TrainSize;
  }
}

// The last train is never closed by a cut (no vehicle follows the fleet's last). Its
// vehicles get their own train's values, as a cut would have given them, so every
// record holds a size and a number that describe the train it is in.
void CloseLastTrain(int32_t trainCount) {
  const int32_t last = FleetSize;
  const int32_t n = Lanes[0].Vehicles[last].Seat;
  const int32_t first = last - n + 1 < 1 ? 1 : last - n + 1;
  for (int32_t m = first; m <= last; ++m)
    for (const TLane& lane : AllLanes) {
      TVehicle* const l = lane.Vehicles;
      if (lane.FirstSeat == 1) {
        l[m].TrainSize = n;
        l[m].TrainNo = trainCount + 1;
      } else {
        l[m].TrainSize = l[last].Seat;
      }
    }
}

}  // namespace

void SetUpFleet(TSetUpWindow& window) {
  for (int32_t lane = LaneCount - 1; lane >= 0; --lane) *Lanes[lane].TrainLen = window.TrainLengthSetting();
  window.ShowTrainLength(*Lanes[LaneCount - 1].TrainLen);
  window.ProcessMessages();
  LayOutFleet();
}

void LayOutFleet() {
  ++FleetLayouts;
  const int32_t last = FleetSize;
  // First pass: the seats of the lanes whose leaders sit at 0, by their own train lengths,
  // and the colours of every vehicle.
  for (int32_t k = 1; k <= last; ++k) {
    for (const TLane& lane : AllLanes)
      if (lane.FirstSeat == 0) lane.Vehicles[k].Seat = (k - 1) % *lane.TrainLen;
    const int32_t start = Random(100);
    for (const TLane& lane : AllLanes) lane.Vehicles[k].Color = StartingColor(start);
    const int32_t home = Random(100);
    for (const TLane& lane : AllLanes) lane.Vehicles[k].HomeColor = lane.HomeColor(home);
  }

  // Second pass: queue the vehicles one Spacing apart and cut the queue into trains by the
  // first lane's train length.
  const TVehicle* const queue = Lanes[0].Vehicles;
  const int32_t cutLength = *Lanes[0].TrainLen;
  for (const TLane& lane : AllLanes) {
    lane.Vehicles[0].Pos = 0.0L;
    lane.Vehicles[0].Seat = 0;
  }
  long double lenAcc = static_cast<long double>(-Spacing);
  int32_t trainCount = 0;
  for (int32_t v = 1; v <= last; ++v) {
    for (const TLane& lane : AllLanes) {
      TVehicle* const l = lane.Vehicles;
      l[v].Pos = l[v - 1].Pos - static_cast<long double>(Spacing);
      if (lane.FirstSeat == 1) l[v].Seat = l[v - 1].Seat + 1;
    }
    lenAcc = lenAcc + static_cast<long double>(Spacing);
    // Vehicle v would stretch the train beyond its length: it opens a new train and
    // closes the one that ends with vehicle v - 1.
    if (lenAcc > static_cast<long double>((cutLength - 1) * Spacing)) {
      lenAcc = 0.0L;
      ++trainCount;
      const int32_t n = queue[v - 1].Seat;
      for (const TLane& lane : AllLanes) Cut(lane, v, n, trainCount);
    }
    for (const TLane& lane : AllLanes) {
      TVehicle& vehicle = lane.Vehicles[v];
      if (lane.FirstSeat == 1)
        vehicle.CloseGap = GapRowOf(vehicle.Seat - 1, Scenario.CloseM);
      vehicle.EntryTick = static_cast<int32_t>(-std::llrint(vehicle.Pos));
      SetState(vehicle, TState::Forming);
    }
  }
  CloseLastTrain(trainCount);
}
