#include "sim/driver.h"

#include "sim/fleet.h"
#include "sim/lanes.h"
#include "sim/state.h"

TPassReport Lane1Report;
TPassReport Lane2Report;

const TLane Lanes[LaneCount] = {
    {1, "followers close up behind a leader at 8 m/s", Lane1, MoveLane1, &Lane1Report, &Lane1Parking},
    {2, "every vehicle slows to 3.5 m/s to close up", Lane2, MoveLane2, &Lane2Report, &Lane2Parking},
};

void SetUpLanes(int32_t trainLength) {
  SetRunConstants();
  SetPalette();
  TrainLen2 = trainLength;
  TrainLen1 = trainLength;
  LayOutFleet();
}

void MoveLanes() {
  for (const TLane& lane : Lanes) lane.Move();
}

void SettleQueues() {
  for (const TLane& lane : Lanes) Settle(*lane.Parking, lane.Vehicles);
}

void AdvanceTick(int32_t tick) {
  Tick = tick;
  MoveLanes();
}

void SimulateTick(int32_t tick) {
  AdvanceTick(tick);
  SettleQueues();
}
