#pragma once
// A monotonic millisecond clock. Readings wrap around in 32 bits; the difference of two
// readings taken less than 24 days apart is still right, and the clock never jumps with
// the time of day (a run across midnight keeps its pace).
#include <cstdint>

int32_t NowMs();
int32_t MsBetween(int32_t earlier, int32_t later);  // later - earlier, wrap-safe
// Lets the thread sleep until the clock has moved on to its next millisecond.
void SleepToNextMs();

// Wall-clock milliseconds one tick lasts at a speed setting: setting 8 plays the
// simulation in real time (18 ticks a second), setting s plays it s / 8 times faster.
int32_t TickMsFor(int32_t speedSetting);
