#include "analysis/tables.h"

#include <cstdio>
#include <cstring>

#include "kinematics/profiles.h"

uint64_t Fnv1a(uint64_t hash, const void* data, size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= FnvPrime;
  }
  return hash;
}

uint64_t HashExtended(uint64_t hash, const long double* values, size_t count) {
  static_assert(sizeof(long double) >= 10, "extended values are at least 10 bytes");
  for (size_t i = 0; i < count; ++i) hash = Fnv1a(hash, &values[i], 10);
  return hash;
}

uint64_t HashInt32(uint64_t hash, const int32_t* values, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t u = static_cast<uint32_t>(values[i]);
    const unsigned char bytes[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                    static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    hash = Fnv1a(hash, bytes, 4);
  }
  return hash;
}

std::vector<std::string> ChecksumLines() {
  EnsureProfiles();
  struct Entry {
    const char* Name;
    uint64_t Hash;
  };
  const size_t steps = ProfileSteps + 1;
  const Entry entries[] = {
      {"GapProfile", HashExtended(FnvOffsetBasis, &GapProfile[0][0], (GapRows + 1) * steps)},
      {"GapSteps", HashInt32(FnvOffsetBasis, GapSteps, GapRows + 1)},
      {"SlowProfile", HashExtended(FnvOffsetBasis, SlowProfile, steps)},
      {"RiseProfile", HashExtended(FnvOffsetBasis, RiseProfile, steps)},
      {"RiseFromSlowProfile", HashExtended(FnvOffsetBasis, RiseFromSlowProfile, steps)},
      {"BrakeProfile", HashExtended(FnvOffsetBasis, BrakeProfile, steps)},
      {"SplitAllowance", HashExtended(FnvOffsetBasis, SplitAllowance, SplitSizes + 1)},
  };
  std::vector<std::string> lines;
  for (const Entry& e : entries) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s 0x%016llx", e.Name, static_cast<unsigned long long>(e.Hash));
    lines.emplace_back(buffer);
  }
  return lines;
}

void EnsureCsvTables() {
  SetManoeuvreConstants();
  EnsureSlowProfile();
  EnsureRiseProfiles();
  EnsureBrakeProfile();
  for (int32_t r = 9; r <= 81; r += 9) EnsureGapRow(r);
}

std::string ProfilesCsvHeader() {
  std::string header = "step,time_s,slow_mps,rise_mps,rise_from_slow_mps,brake_mps";
  for (int32_t row = 9; row <= 81; row += 9) header += ",gap" + std::to_string(row) + "_mps";
  return header + "\n";
}

std::string ProfilesCsvRow(int32_t step) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d,%.2f", step, step * 0.01);
  std::string row = buffer;
  auto add = [&](long double value) {
    std::snprintf(buffer, sizeof buffer, ",%.21Lg", value);
    row += buffer;
  };
  add(SlowProfile[step]);
  add(RiseProfile[step]);
  add(RiseFromSlowProfile[step]);
  add(BrakeProfile[step]);
  for (int32_t r = 9; r <= 81; r += 9) add(GapProfile[r][step]);
  return row + "\n";
}
