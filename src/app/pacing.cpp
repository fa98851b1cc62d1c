#include "app/pacing.h"

#include <cmath>

TTickClock TickClock;

int32_t TickMsFor(int32_t speedSetting) {
  // The scroll bar keeps the setting in 8..100; anything below 1 would divide by zero.
  const long double speed = static_cast<long double>(speedSetting < 1 ? 1 : speedSetting);
  return static_cast<int32_t>(std::llrint(1000.0L / (speed / 8.0L * 18.0L)));
}

int32_t WaitForTick(int32_t lastTickMs, int32_t tickMs, int32_t (*readClock)(), void (*pause)()) {
  int32_t now = readClock();
  while (MsBetween(lastTickMs, now) < tickMs) {
    pause();
    now = readClock();
  }
  return now;
}
