#pragma once
// Table lookups shared by the two lane passes.
#include <cmath>
#include <cstdint>

#include "kinematics/profiles.h"
#include "sim/units.h"

// Profile step for an elapsed count of ticks: Round(count x 5.56), half to even.
inline int64_t StepOf(int32_t count) { return std::llrint(static_cast<long double>(count) * StepsPerTick); }

// A profile entry, in pixels per tick. Steps outside the table read its nearest end:
// a run never asks for them, but a count carried over from an inner run (RUN clicked
// during a run) can be negative, and nothing may be read outside a table.
// (Multiplying by 0.125 gives exactly the quotient by 8: both are the same power-of-two
// scaling, rounded once; the multiplication is several times cheaper on the x87.)
inline long double ProfileSpeed(const long double* profile, int64_t step) {
  if (step < 0) step = 0;
  if (step > ProfileSteps) step = ProfileSteps;
  return profile[step] * 0.125L;
}

// An index held within a table's range. Records of a normal run never need it; it keeps
// a damaged or unforeseen value from reading outside a table.
inline int32_t Held(int32_t index, int32_t last) { return index < 0 ? 0 : index > last ? last : index; }

// GapProfile row for the given row number.
inline const long double* GapRow(int32_t row) { return GapProfile[Held(row, GapRows)]; }

inline long double SplitAllowanceOf(int32_t n) { return SplitAllowance[Held(n, SplitSizes)]; }

// The accelerating lookup holds its count at 899 once it passes 5000 / 5.56.
inline int32_t AccelCount(int32_t a) { return static_cast<long double>(a) > 899.2805755395683L ? 899 : a; }
// The braking and splitting lookups hold theirs at 899.
inline int32_t HeldCount(int32_t b) { return b > 899 ? 899 : b; }
