#pragma once
// Table lookups shared by the two lane passes.
#include <cmath>
#include <cstdint>

#include "kinematics/profiles.h"
#include "kinematics/scenario.h"
#include "sim/state.h"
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

// GapProfile row for the given row number, built first if it is not (the gap table is built a
// row at a time, as the passes need its rows); GapStepsOf below gives its end step.
inline const long double* GapRow(int32_t row) { return EnsureGapRow(Held(row, GapRows)); }

inline long double SplitAllowanceOf(int32_t n) { return SplitAllowance[Held(n, SplitSizes)]; }

// The accelerating lookup holds its count at 899 once it passes 5000 / 5.56.
inline int32_t AccelCount(int32_t a) { return static_cast<long double>(a) > 899.2805755395683L ? 899 : a; }
// The braking and splitting lookups hold theirs at 899.
inline int32_t HeldCount(int32_t b) { return b > 899 ? 899 : b; }

// Lookups by ticks. Every profile lookup of the passes reads a profile at the step of a whole
// count of ticks, ProfileSpeed(profile, StepOf(count)). For counts 0..899 that step is 0..4998;
// from 900 on it is 5004 or more, held at 5000; below 0 it is held at 0. So whatever the count,
// the lookup reads one of 901 entries, the one for Held(count, HeldCounts). The passes read
// copies of those entries, formed with the same operations (the gap rows with the 1.0 the
// passes add to them), instead of forming the step and reading the 80 KB table at it: the
// copies of every profile a run reads fit in the second-level cache together.
constexpr int32_t HeldCounts = 900;
// Gap rows with copies: 9 x d for d = 0..GapRowsByTicks - 1, the rows of trains up to 10.
constexpr int32_t GapRowsByTicks = 10;

struct TByTicks {
  uint32_t Builds = 0;  // ProfileBuilds when they were formed
  bool Formed = false;
  int32_t Jerk = 0, MaxAccel = 0, RampSteps = 0;  // the manoeuvre constants then
  long double Slow[HeldCounts + 1];
  long double Rise[HeldCounts + 1];
  long double RiseFromSlow[HeldCounts + 1];
  long double Brake[HeldCounts + 1];
  long double GapPlusOne[GapRowsByTicks][HeldCounts + 1];  // ProfileSpeed(GapRow(9 d), StepOf(count)) + 1.0
};
extern TByTicks ByTicks;

// Forms the copies again if any table was built since they were formed (building the gap rows
// they copy, if need be). Each pass calls it before its visits.
void FormByTicks();
inline void UpdateByTicks() {
  if (!ByTicks.Formed || ByTicks.Builds != ProfileBuilds) FormByTicks();
}

// Whether the copies are current and were formed for the manoeuvre constants in force: then the
// gap rows they copy are built for those constants too (a row built again counts a build).
inline bool ByTicksCurrent() {
  return ByTicks.Formed && ByTicks.Builds == ProfileBuilds && ByTicks.Jerk == Jerk && ByTicks.MaxAccel == MaxAccel &&
         ByTicks.RampSteps == RampSteps;
}

// A row's end step, its row built first if it is not. The rows with copies need no call while
// the copies are current: the passes ask for them for every vehicle forming or splitting.
inline int32_t GapStepsOf(int32_t row) {
  const int32_t held = Held(row, GapRows);
  if (held % 9 == 0 && held / 9 < GapRowsByTicks && ByTicksCurrent()) return GapSteps[held];
  EnsureGapRow(held);
  return GapSteps[held];
}

// The copy entry for a count of ticks.
inline int32_t ByTicksIndex(int32_t count) { return Held(count, HeldCounts); }

// GapRow(row) at StepOf(count), plus 1.0: the speed of a follower closing up or of a splitting
// vehicle. Rows without copies are read from the table.
inline long double GapSpeedPlusOne(int32_t row, int32_t count) {
  const int32_t held = Held(row, GapRows);
  if (held % 9 == 0 && held / 9 < GapRowsByTicks) return ByTicks.GapPlusOne[held / 9][ByTicksIndex(count)];
  return ProfileSpeed(GapRow(held), StepOf(count)) + 1.0L;
}

// Whether GapSpeedPlusOne(row, HeldCount(c)) is exactly 1.0 for c = count and every later c:
// the row is zero from its end step on (kinematics/profiles.h), and the count has reached it.
inline bool GapSpeedOneFrom(int32_t row, int32_t count) {
  if (count < 0) return false;
  const int32_t end = GapStepsOf(row);
  return end <= ProfileSteps && StepOf(HeldCount(count)) >= end;
}

// The split and braking points of every train size for one lane, kept from pass to pass and
// formed again only when what they are formed from (the track length, the braking margin, the
// split allowances) may have changed.
struct TTrainPoints {
  bool Formed = false;
  uint32_t Builds = 0;  // ProfileBuilds, for the split allowances
  int32_t Track = 0;
  long double Margin = 0.0L;
  int64_t Split[SplitSizes + 1];
  int32_t Brake[SplitSizes + 1];
};

// The points, formed by split(n) and brake(n) unless they are current.
template <class TSplit, class TBrake>
const TTrainPoints& CurrentPoints(TTrainPoints& points, TSplit&& split, TBrake&& brake) {
  if (points.Formed && points.Builds == ProfileBuilds && points.Track == TrackLength && points.Margin == BrakeMargin)
    return points;
  for (int32_t n = 0; n <= SplitSizes; ++n) {
    points.Split[n] = split(n);
    points.Brake[n] = brake(n);
  }
  points.Formed = true;
  points.Builds = ProfileBuilds;
  points.Track = TrackLength;
  points.Margin = BrakeMargin;
  return points;
}

// The gap-table rows of gaps of 0..SplitSizes seats at the given metres a seat, GapRowOf for
// each, formed again only when the metres change; other seat counts are formed when asked.
struct TSeatRows {
  bool Formed = false;
  long double Metres = 0.0L;
  int32_t Row[SplitSizes + 1];
  const TSeatRows& For(long double metres) {
    if (Formed && Metres == metres) return *this;
    for (int32_t d = 0; d <= SplitSizes; ++d) Row[d] = GapRowOf(d, metres);
    Formed = true;
    Metres = metres;
    return *this;
  }
  int32_t Of(int32_t seats) const { return seats >= 0 && seats <= SplitSizes ? Row[seats] : GapRowOf(seats, Metres); }
};
