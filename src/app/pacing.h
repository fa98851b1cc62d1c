#pragma once
#include <cstdint>

#include "base/clock.h"

// The wait of a tick: reads the clock again and again until it is at least tickMs past
// lastTickMs, and returns the reading that released the tick. Between two readings the
// thread sleeps (to about the next millisecond) instead of spinning; nothing else runs.
int32_t WaitForTick(int32_t lastTickMs, int32_t tickMs, int32_t (*readClock)() = NowMs,
                    void (*pause)() = SleepToNextMs);

// The clock the window's runs pace their ticks by: the monotonic clock and its sleep, unless
// a test puts a clock of its own here (one whose pause moves it on, so that a run takes no
// real time).
struct TTickClock {
  int32_t (*Read)() = NowMs;
  void (*Pause)() = SleepToNextMs;
};
extern TTickClock TickClock;
