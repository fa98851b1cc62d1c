#include "base/clock.h"

#include <chrono>
#include <cmath>
#include <thread>

int32_t NowMs() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

int32_t MsBetween(int32_t earlier, int32_t later) {
  return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

void SleepToNextMs() {
  using namespace std::chrono;
  std::this_thread::sleep_until(floor<milliseconds>(steady_clock::now()) + milliseconds(1));
}

int32_t TickMsFor(int32_t speedSetting) {
  // The scroll bar keeps the setting in 8..100; anything below 1 would divide by zero.
  const long double speed = static_cast<long double>(speedSetting < 1 ? 1 : speedSetting);
  return static_cast<int32_t>(std::llrint(1000.0L / (speed / 8.0L * 18.0L)));
}
