#include "sim/state.h"

TVehicle Lane1[VehicleCount + 1];
TVehicle Lane2[VehicleCount + 1];

TColor Green;
TColor Lime;
TColor Olive;
TColor Silver;
TColor Black;
TColor Yellow;

void SetPalette() {
  Green = 0x008000;
  Silver = 0xC0C0C0;
  Black = 0x000000;
  Yellow = 0x00FFFF;
  Lime = 0x00FF00;
  Olive = 0x008080;
}

int32_t Spacing;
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

void SetRunConstants() {
  Tick = 1;
  TrackLength = 5000;
  BrakeMargin = 449.74L;
  Spacing = 18;
  DotRadius = 4;
}
