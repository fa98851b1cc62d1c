#pragma once
// The program's uniform pseudo-random integer generator.
#include <cstdint>

void Randomize();                 // reseeds from the time of day
void RandSeed(uint64_t seed);     // fixed seed, for repeatable runs
int32_t Random(int32_t range);    // uniform integer in 0..range - 1 (range >= 1)
