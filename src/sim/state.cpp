#include "sim/state.h"

#include "kinematics/scenario.h"

TVehicle Lane1[VehicleCount + 1];
TVehicle Lane2[VehicleCount + 1];

TColor Green;
TColor Lime;
TColor Olive;
TColor Silver;
TColor Black;
TColor Yellow;

void SetPalette() {
  Green = clGreen;
  Silver = clSilver;
  Black = clBlack;
  Yellow = clYellow;
  Lime = clLime;
  Olive = clOlive;
}

int32_t Spacing;
int32_t FleetSize = VehicleCount;
int32_t DotRadius;
int32_t TrackLength;
long double BrakeMargin;
int32_t TrainLen1;
int32_t TrainLen2;
int32_t SpeedSetting;
int32_t Tick;
bool StopFlag;
long double Speed1;
long double Speed2;
int32_t BrakePoint1[VehicleCount + 1];
int32_t BrakePoint2[VehicleCount + 1];
uint32_t FleetLayouts;

void SetRunConstants() {
  Tick = 1;
  TrackLength = 5000;
  BrakeMargin = 449.74L;
  Spacing = Scenario.SpacingPx;
  FleetSize = Scenario.Vehicles;
  DotRadius = 4;
}

const char* StateName(TState s) {
  switch (s) {
    case TState::Forming: return "forming";
    case TState::Accelerating: return "accelerating";
    case TState::Cruising: return "cruising";
    case TState::Braking: return "braking";
    case TState::Splitting: return "splitting";
  }
  return "forming";
}
