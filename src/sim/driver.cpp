#include "sim/driver.h"

#include "sim/fleet.h"
#include "sim/lanes.h"
#include "sim/state.h"

void SetUpLanes(int32_t trainLength) {
  SetRunConstants();
  SetPalette();
  TrainLen2 = trainLength;
  TrainLen1 = trainLength;
  LayOutFleet();
}

void SimulateTick(int32_t tick) {
  Tick = tick;
  MoveLane1();
  MoveLane2();
}
