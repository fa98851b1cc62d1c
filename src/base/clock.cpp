#include "base/clock.h"

#include <chrono>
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
