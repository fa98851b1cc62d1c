#pragma once
// The speed-profile tables as CSV, and their fingerprints: a 64-bit FNV-1a hash of every
// table, so that anyone can check that two builds compute identical tables.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint64_t FnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr uint64_t FnvPrime = 0x100000001b3ULL;

uint64_t Fnv1a(uint64_t hash, const void* data, size_t length);
// An extended value hashed as its 10 significant bytes in memory order.
uint64_t HashExtended(uint64_t hash, const long double* values, size_t count);
// 32-bit values hashed as 4 bytes each, least significant first.
uint64_t HashInt32(uint64_t hash, const int32_t* values, size_t count);

// "NAME 0x%016llx" lines in the order GapProfile GapSteps SlowProfile RiseProfile
// RiseFromSlowProfile BrakeProfile SplitAllowance. Builds every table that is not built.
std::vector<std::string> ChecksumLines();

// Calls `write` with the CSV of the profiles in m/s, header first, steps 0..5000. Builds
// the tables it prints first, where they are not built (EnsureCsvTables).
template <class TWrite>
void WriteProfilesCsv(TWrite&& write);

void EnsureCsvTables();
std::string ProfilesCsvHeader();
std::string ProfilesCsvRow(int32_t step);

template <class TWrite>
void WriteProfilesCsv(TWrite&& write) {
  EnsureCsvTables();
  write(ProfilesCsvHeader());
  for (int32_t step = 0; step <= 5000; ++step) write(ProfilesCsvRow(step));
}
