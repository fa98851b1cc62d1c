#pragma once
// The data the whole simulation shares: the vehicle record, the two lanes, the
// palette and the run's shared values. Plain module-level data that lives as long
// as the program; every part of the program reads and writes it directly.
#include <cstdint>

#include "base/colors.h"
#include "sim/units.h"

struct TVehicle {
  int32_t Seat;       // place in the train from the front: lane 1 from 1, lane 2 from 0
  int32_t TrainSize;  // lane 1: vehicles in the train; lane 2: Seat of the last vehicle
  int32_t TrainNo;    // lane 1 only: 1 for the train at the head of the queue, then 2, 3, ...
  int32_t CloseGap;   // lane 1 only: GapProfile row followed while closing up, 9 x (Seat - 1) by default
  long double Pos;    // pixels along the unrolled track (0.444 m each); < 0 still queued
  TColor Color;       // colour the vehicle is drawn in now
  TColor HomeColor;   // the vehicle's own colour, shown again once its train splits
  int32_t EntryTick;  // tick at which it reaches the entry at 1 pixel per tick
  int32_t AccelStart; // tick at which its train started to accelerate
  int32_t AccelEnd;   // step, from the last vehicle's entry, at which acceleration ends
  int32_t BrakeStart; // tick at which its train started to brake
  int32_t SplitStart; // tick at which its train started to split
  bool Forming;
  bool Accelerating;
  bool Cruising;
  bool Braking;
  bool Splitting;
};

// The five states of a vehicle, in the order a train goes through them. The record keeps
// them as five flags, exactly one of them set; StateOf is the one reading of those flags
// and SetState the one writing.
enum class TState : uint8_t { Forming, Accelerating, Cruising, Braking, Splitting };
constexpr int32_t StateCount = 5;

inline TState StateOf(const TVehicle& v) {
  return v.Forming        ? TState::Forming
         : v.Accelerating ? TState::Accelerating
         : v.Cruising     ? TState::Cruising
         : v.Braking      ? TState::Braking
         : v.Splitting    ? TState::Splitting
                          : TState::Forming;
}

inline void SetState(TVehicle& v, TState s) {
  v.Forming = s == TState::Forming;
  v.Accelerating = s == TState::Accelerating;
  v.Cruising = s == TState::Cruising;
  v.Braking = s == TState::Braking;
  v.Splitting = s == TState::Splitting;
}

// "forming", "accelerating", "cruising", "braking", "splitting".
const char* StateName(TState s);

// Element 0 stands ahead of vehicle 1 while the queue is laid out; vehicles are 1..FleetSize,
// which is all of them (1000) but where a scenario asks for fewer.
extern TVehicle Lane1[VehicleCount + 1];
extern TVehicle Lane2[VehicleCount + 1];

// Palette, set by the create-and-paint handler every time it runs.
extern TColor Green;
extern TColor Lime;
extern TColor Olive;
extern TColor Silver;
extern TColor Black;
extern TColor Yellow;
// State colours of the lane passes.
constexpr TColor Red = clRed;
constexpr TColor White = clWhite;
constexpr TColor Blue = clBlue;

// Gives the palette its values in the handler's order: Green, Silver, Black, Yellow, Lime, Olive.
void SetPalette();

extern int32_t Spacing;          // pixels between queued vehicles (the scenario's, 18)
extern int32_t FleetSize;        // vehicles per lane in this run, 1..VehicleCount (the scenario's, 1000)
extern int32_t DotRadius;        // pixels (4)
extern int32_t TrackLength;      // metres (5000)
extern long double BrakeMargin;  // metres (449.74)
constexpr int32_t Lane1Offset = 20;  // y of the lane-1 line within a row of the track picture
constexpr int32_t Lane2Offset = 30;  // y of the lane-2 line within a row of the track picture
extern int32_t TrainLen1;        // train length of lane 1, fixed at the set-up
extern int32_t TrainLen2;        // train length of lane 2, followed live by its pass
extern int32_t SpeedSetting;     // 8..100, last position read from the speed scroll bar
extern int32_t Tick;             // tick being simulated, 1..5000
extern bool StopFlag;            // set by STOP, cleared at the start of a run
extern long double Speed1;       // lane-1 speed of the vehicle being moved, pixels per tick
extern long double Speed2;       // lane-2 speed of the vehicle being moved, pixels per tick
extern int32_t BrakePoint1[VehicleCount + 1];  // whole metres, indexed by vehicle
extern int32_t BrakePoint2[VehicleCount + 1];
extern uint32_t FleetLayouts;    // lay-outs of the fleet so far: the passes see when it was laid out anew

// Gives the run constants their values, as every run does at its start.
void SetRunConstants();
