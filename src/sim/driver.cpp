#include "sim/driver.h"

#include "sim/fleet.h"
#include "sim/lanes.h"
#include "sim/state.h"

std::string LaneChoice() {
  std::string text;
  for (int32_t lane = 0; lane < LaneCount; ++lane) {
    if (lane > 0) text += lane + 1 == LaneCount ? " or " : ", ";
    text += std::to_string(Lanes[lane].Number);
  }
  return text;
}

void SetUpLanes(int32_t trainLength) {
  SetRunConstants();
  SetPalette();
  for (const TLane& lane : AllLanes) *lane.TrainLen = trainLength;
  LayOutFleet();
}

void MoveLanes() {
  for (const TLane& lane : AllLanes) lane.Move(lane);
}

void SettleQueues() {
  for (const TLane& lane : AllLanes) Settle(*lane.Deferral, lane.Vehicles);
}

void AdvanceTick(int32_t tick) {
  Tick = tick;
  MoveLanes();
}

void SimulateTick(int32_t tick) {
  AdvanceTick(tick);
  SettleQueues();
}
