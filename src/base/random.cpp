#include "base/random.h"

#include <chrono>
#include <random>

namespace {
std::mt19937_64 Generator{0};
}

void Randomize() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  RandSeed(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void RandSeed(uint64_t seed) { Generator.seed(seed); }

int32_t Random(int32_t range) {
  // Rejection sampling keeps every value equally likely and the sequence the same
  // on every standard library for a given seed.
  const uint64_t n = static_cast<uint64_t>(range < 1 ? 1 : range);
  const uint64_t limit = UINT64_MAX - UINT64_MAX % n;
  uint64_t x;
  do {
    x = Generator();
  } while (x >= limit);
  return static_cast<int32_t>(x % n);
}
