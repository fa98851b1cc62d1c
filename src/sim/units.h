#pragma once
// The sizes and units of the simulation, each named once. The passes, the display and the
// companion tool all read them from here, so a literal means the same everywhere.
#include <cstdint>

constexpr int32_t VehicleCount = 1000;       // vehicles per lane, numbered 1..1000
constexpr int32_t LastTick = 5000;           // ticks of a whole run
constexpr int32_t MaxTrainLength = 10;       // train lengths are 1..10
constexpr long double StepsPerTick = 5.56L;  // a tick spans 5.56 profile steps of 0.01 s
constexpr long double SecondsPerTick = 0.0556L;
constexpr long double MetresPerPixel = 0.444L;  // a position in pixels times this is metres
constexpr long double TrackEndMetres = 5000.0L;  // the end of the 5 km track
