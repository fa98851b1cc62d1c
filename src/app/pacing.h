#pragma once
#include <cstdint>

// Wall-clock milliseconds one tick lasts at a speed setting: setting 8 plays the
// simulation in real time (18 ticks a second), setting s plays it s / 8 times faster.
int32_t TickMsFor(int32_t speedSetting);
