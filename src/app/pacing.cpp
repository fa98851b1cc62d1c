#include "app/pacing.h"


TTickClock TickClock;

int32_t WaitForTick(int32_t lastTickMs, int32_t tickMs, int32_t (*readClock)(), void (*pause)()) {
  int32_t now = readClock();
  while (MsBetween(lastTickMs, now) < tickMs) {
    pause();
    now = readClock();
  }
  return now;
}
