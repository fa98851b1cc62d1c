#include "kinematics/profiles.h"

#include "kinematics/scenario.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

int32_t MaxAccel;
int32_t Jerk;
int32_t RampSteps;

long double (*GapProfile)[ProfileSteps + 1] = nullptr;
int32_t GapSteps[GapRows + 1];
long double SlowProfile[ProfileSteps + 1];
long double RiseProfile[ProfileSteps + 1];
long double RiseFromSlowProfile[ProfileSteps + 1];
long double BrakeProfile[ProfileSteps + 1];
long double SplitAllowance[SplitSizes + 1];
int32_t SlowEndStep;
int32_t RiseEndStep;
int32_t RiseFromSlowEndStep;
uint32_t ProfileBuilds;

namespace {

// What has been built, and for which manoeuvre constants: every profile depends on them and
// on nothing else, so a table built for the constants in force is kept as it is.
struct TConstants {
  int32_t Jerk, MaxAccel, RampSteps;
  bool operator==(const TConstants& o) const { return Jerk == o.Jerk && MaxAccel == o.MaxAccel && RampSteps == o.RampSteps; }
};

struct TBuilt {
  bool Known = false;
  TConstants For{};  // the constants the flags below hold for
  bool GapIncrements = false;
  bool GapRow[GapRows + 1] = {};
  bool Slow = false, Rise = false, Brake = false;
  // The slow-down speed the slow-down and the rise from it were built for (the scenario's).
  long double SlowSpeed = 0.0L;
};
TBuilt Built;
bool SplitAllowanceBuilt = false;
// Rows some build has written since the program started. A row never written is still all
// zero, so building it need not write the zeros of its tail (nor map their pages).
bool GapRowWritten[GapRows + 1];

// Forgets the tables built for other constants than those in force.
TBuilt& BuiltForTheConstants() {
  const TConstants now{Jerk, MaxAccel, RampSteps};
  if (!Built.Known || !(Built.For == now)) {
    Built = TBuilt{};
    Built.Known = true;
    Built.For = now;
  }
  return Built;
}

bool HugePagesAsked = false;  // the whole table is being built: huge pages were asked for

// Every profile integrates one step of 0.01 s at a time: v := a / 100 + v.
inline long double Integrate(long double v, long double a) { return a / 100.0L + v; }

int32_t Round32(long double x) { return static_cast<int32_t>(std::llrint(x)); }

// Rising speed of one manoeuvre that ramps the acceleration up, may hold it at
// MaxAccel, and ramps it down again, for the gap rows.
//
// The accelerations of the ramps depend only on the step within the ramp, never on the
// row, so their increments a / 100 are formed once per build instead of once per row and
// step: the same extended operations on the same operands, so the same bits.
struct TGapIncrements {
  long double RampUp[ProfileSteps + 1];    // by J, for J < RampSteps
  long double Hold;                        // at MaxAccel
  long double RampDown[ProfileSteps + 1];  // by J - H, for 0 <= J - H < RampSteps
};
TGapIncrements GapIncrements;

void FormGapIncrements() {
  const int32_t r = RampSteps;
  for (int32_t j = 1; j < r && j <= ProfileSteps; ++j) {
    const long double a = static_cast<long double>(Jerk * j) / 100.0L;
    GapIncrements.RampUp[j] = a / 100.0L;
  }
  GapIncrements.Hold = static_cast<long double>(MaxAccel) / 100.0L;
  for (int32_t d = 0; d < r && d <= ProfileSteps; ++d) {
    const long double a = static_cast<long double>(MaxAccel) - static_cast<long double>(d * Jerk) / 100.0L;
    GapIncrements.RampDown[d] = a / 100.0L;
  }
}

// Allocates the gap table on its first build: zero pages, aligned to a huge page so that the
// kernel can map it with a dozen faults instead of six thousand (see AskForHugePages).
void AllocateGapProfile() {
  if (GapProfile != nullptr) return;
  void* table = nullptr;
#if defined(__linux__)
  constexpr size_t huge = size_t{1} << 21;
  void* mapped = mmap(nullptr, GapProfileBytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + huge - 1) & ~(huge - 1);
  const uintptr_t end = start + GapProfileBytes + huge;
  if (aligned > start) munmap(mapped, aligned - start);
  if (end > aligned + GapProfileBytes) munmap(reinterpret_cast<void*>(aligned + GapProfileBytes), end - aligned - GapProfileBytes);
  table = reinterpret_cast<void*>(aligned);
#else
  table = std::calloc(1, GapProfileBytes);
  if (table == nullptr) throw std::bad_alloc();
#endif
  GapProfile = static_cast<long double (*)[ProfileSteps + 1]>(table);
}

// The first build touches every page of GapProfile. Mapping 24 MB in 4 KB pages costs
// tens of milliseconds on a virtual machine, a noticeable part of a short headless run;
// huge pages, where the system grants them, cut that to a few. Only a hint: the values
// are the same either way.
void AskForHugePages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (HugePagesAsked) return;
  HugePagesAsked = true;
  constexpr size_t huge = size_t{1} << 21;
  const size_t length = GapProfileBytes / huge * huge;
  if (length > 0) madvise(static_cast<void*>(&GapProfile[0][0]), length, MADV_HUGEPAGE);
#endif
}

// Built a row at a time, the table is touched 80 KB here and there; where the system would
// back it with huge pages regardless, each row would map the 2 MB around it. Also a hint.
void AskForSmallPages() {
#if defined(__linux__) && defined(MADV_NOHUGEPAGE)
  static bool asked = false;
  if (asked || HugePagesAsked) return;
  asked = true;
  constexpr size_t huge = size_t{1} << 21;
  const size_t length = GapProfileBytes / huge * huge;
  if (length > 0) madvise(static_cast<void*>(&GapProfile[0][0]), length, MADV_NOHUGEPAGE);
#endif
}

// Builds one row, 1..GapRows; with zeroTail false the entries after its end are left as they
// are (they must be zero already).
void BuildGapRow(int32_t row, bool zeroTail) {
  long double* entry = GapProfile[row];
  const long double d = static_cast<long double>(row) * 0.5L;
  const int32_t maxAccelSquared = MaxAccel * MaxAccel;
  const int32_t fourJerkSquared = 4 * Jerk * Jerk;
  const long double root = std::sqrt(static_cast<long double>(maxAccelSquared) / static_cast<long double>(fourJerkSquared) +
                                     d / static_cast<long double>(MaxAccel));
  const long double offset = static_cast<long double>(-MaxAccel) / static_cast<long double>(2 * Jerk);
  const int32_t h = Round32((root + offset) * 100.0L);
  const int32_t r = RampSteps;
  const int32_t peak = r + h;          // entry peak repeats the speed of entry peak - 1
  const int32_t end = 2 * (r + h);     // from here on the added speed is 0

  // Rising half, steps 1 .. peak - 1: every ramp that holds in a step is applied in turn.
  long double v = 0.0L;
  for (int32_t j = 1; j < peak && j <= ProfileSteps; ++j) {
    if (j < r) {
      v = GapIncrements.RampUp[j] + v;
      entry[j] = v;
    }
    if (r <= j && j < h) {
      v = GapIncrements.Hold + v;
      entry[j] = v;
    }
    if (h <= j && j < peak) {
      v = GapIncrements.RampDown[j - h] + v;
      entry[j] = v;
    }
  }
  // The peak, then the mirror image of the rising half, then zeros.
  if (peak >= 1 && peak <= ProfileSteps) entry[peak] = v;
  for (int32_t j = peak + 1; j < end && j <= ProfileSteps; ++j) entry[j] = entry[end - j];
  const int32_t zeroFrom = end < 1 ? 1 : end;
  if (zeroTail && zeroFrom <= ProfileSteps)
    std::memset(&entry[zeroFrom], 0, sizeof(long double) * static_cast<size_t>(ProfileSteps + 1 - zeroFrom));
  GapSteps[row] = end;
  GapRowWritten[row] = true;
}

// The rise to line speed in two acceleration levels, from the given start speed.
int32_t BuildRise(long double* entry, long double startSpeed) {
  const int32_t r = RampSteps;
  int32_t h = 5000, m = 5000, t = 5000, e = 5000;
  long double a = 0.0L;
  long double v = startSpeed;
  const long double halfAccel = static_cast<long double>(MaxAccel) / 2.0L;
  for (int32_t j = 1; j <= ProfileSteps; ++j) {
    if (j < r) {
      a = static_cast<long double>(Jerk * j) / 100.0L;
      v = Integrate(v, a);
      entry[j] = v;
    }
    if (r <= j && j < h) {
      a = static_cast<long double>(MaxAccel);
      v = Integrate(v, a);
      entry[j] = v;
      if (v > 20.0L) h = j;
    }
    if (h <= j && j < m) {
      a = static_cast<long double>(MaxAccel) - static_cast<long double>((j - h) * Jerk) / 100.0L;
      if (a < halfAccel) m = j;
      v = Integrate(v, a);
      entry[j] = v;
    }
    if (m <= j && j < t) {
      a = halfAccel;
      v = Integrate(v, a);
      entry[j] = v;
      if (v > 42.0L) t = j;
    }
    if (t <= j && j < e) {
      a = halfAccel - static_cast<long double>((j - t) * Jerk) / 100.0L;
      if (a < 0.0L) e = j;
      v = Integrate(v, a);
      entry[j] = v;
    }
    if (e <= j && j < 5000) entry[j] = v;
  }
  return e;
}

}  // namespace

void BuildSplitAllowance() {
  for (int32_t n = 1; n <= SplitSizes; ++n)
    SplitAllowance[n] = std::sqrt(static_cast<long double>(18 * (n - 1) + 1)) * 0.5L + 1.5L;
  SplitAllowanceBuilt = true;
  ++ProfileBuilds;
}

void SetManoeuvreConstants() {
  Jerk = ManoeuvreJerk;
  MaxAccel = ManoeuvreMaxAccel;
  RampSteps = ManoeuvreRampSteps;
}

void BuildGapProfile() {
  AllocateGapProfile();
  AskForHugePages();
  TBuilt& built = BuiltForTheConstants();
  FormGapIncrements();
  built.GapIncrements = true;
  for (int32_t row = 1; row <= GapRows; ++row) BuildGapRow(row, true);
  GapSteps[0] = 0;
  for (bool& row : built.GapRow) row = true;
  ++ProfileBuilds;
}

int32_t SlowHoldEnd(long double slowMps) { return SlowHoldEnd(slowMps, MaxAccel); }

int32_t SlowHoldEnd(long double slowMps, int32_t maxAccel) {
  // The speed to lose, in hundredths of a m/s: 450 for the 3.5 m/s the window uses.
  const int32_t loss = Round32((8.0L - slowMps) * 100.0L);
  return Round32(static_cast<long double>(loss) / static_cast<long double>(maxAccel));
}

void BuildSlowProfile() {
  const int32_t r = RampSteps;
  const int32_t h = SlowHoldEnd(Scenario.SlowMps);
  long double a = 0.0L;
  long double v = 8.0L;
  for (int32_t j = 1; j <= SlowProfileLastStep; ++j) {
    if (j < r) {
      a = static_cast<long double>(-Jerk * j) / 100.0L;
      v = Integrate(v, a);
      SlowProfile[j] = v;
    }
    if (r <= j && j < h) {
      a = static_cast<long double>(-MaxAccel);
      v = Integrate(v, a);
      SlowProfile[j] = v;
    }
    if (h <= j && j < r + h) {
      a = static_cast<long double>(-MaxAccel) + static_cast<long double>((j - h) * Jerk) / 100.0L;
      v = Integrate(v, a);
      SlowProfile[j] = v;
    }
    if (j >= r + h) SlowProfile[j] = v;
  }
  SlowEndStep = r + h;
  TBuilt& built = BuiltForTheConstants();
  if (built.Rise && built.SlowSpeed != Scenario.SlowMps) built.Rise = false;
  built.Slow = true;
  built.SlowSpeed = Scenario.SlowMps;
  ++ProfileBuilds;
}

void BuildRiseProfiles() {
  RiseEndStep = BuildRise(RiseProfile, 8.0L);
  RiseFromSlowEndStep = BuildRise(RiseFromSlowProfile, Scenario.SlowMps);
  TBuilt& built = BuiltForTheConstants();
  if (built.Slow && built.SlowSpeed != Scenario.SlowMps) built.Slow = false;
  built.Rise = true;
  built.SlowSpeed = Scenario.SlowMps;
  ++ProfileBuilds;
}

void BuildBrakeProfile() {
  const int32_t r = RampSteps;
  const int32_t h = Round32(3400.0L / static_cast<long double>(MaxAccel));
  int32_t m = 5000;
  long double a = 0.0L;
  long double v = 42.0L;
  for (int32_t j = 1; j <= ProfileSteps; ++j) {
    if (j < r) {
      a = static_cast<long double>(-Jerk * j) / 100.0L;
      v = Integrate(v, a);
      BrakeProfile[j] = v;
    }
    if (r <= j && j < h) {
      a = static_cast<long double>(-MaxAccel);
      v = Integrate(v, a);
      BrakeProfile[j] = v;
    }
    if (h <= j && j < m) {
      a = static_cast<long double>(-MaxAccel) + static_cast<long double>((j - h) * Jerk) / 100.0L;
      if (a > 0.0L) m = j;
      v = Integrate(v, a);
      BrakeProfile[j] = v;
    }
    if (m <= j && j < 5000) BrakeProfile[j] = v;
  }
  BuiltForTheConstants().Brake = true;
  ++ProfileBuilds;
}

void BuildProfiles() {
  BuildSplitAllowance();
  SetManoeuvreConstants();
  BuildGapProfile();
  BuildSlowProfile();
  BuildRiseProfiles();
  BuildBrakeProfile();
}

void EnsureSplitAllowance() {
  if (!SplitAllowanceBuilt) BuildSplitAllowance();
}

const long double* EnsureGapRow(int32_t row) {
  if (row < 0) row = 0;
  if (row > GapRows) row = GapRows;
  TBuilt& built = BuiltForTheConstants();
  if (!built.GapRow[row]) {
    AllocateGapProfile();
    if (!built.GapIncrements) {
      FormGapIncrements();
      built.GapIncrements = true;
    }
    // Row 0 is never computed: its entries stay zero, and so does its end step.
    if (row == 0) {
      GapSteps[0] = 0;
    } else {
      AskForSmallPages();
      BuildGapRow(row, GapRowWritten[row]);
    }
    built.GapRow[row] = true;
    ++ProfileBuilds;
  }
  return GapProfile[row];
}

void EnsureGapProfile() {
  const TBuilt& built = BuiltForTheConstants();
  bool any = false;
  for (bool row : built.GapRow) any = any || row;
  if (!any) {
    BuildGapProfile();
    return;
  }
  for (int32_t row = 0; row <= GapRows; ++row) EnsureGapRow(row);
}

// The slow-down and the rise from it are built again when the scenario's slow-down speed is
// not the one they were built for; nothing else depends on it.
void EnsureSlowProfile() {
  const TBuilt& built = BuiltForTheConstants();
  if (!built.Slow || built.SlowSpeed != Scenario.SlowMps) BuildSlowProfile();
}

void EnsureRiseProfiles() {
  const TBuilt& built = BuiltForTheConstants();
  if (!built.Rise || built.SlowSpeed != Scenario.SlowMps) BuildRiseProfiles();
}

void EnsureBrakeProfile() {
  if (!BuiltForTheConstants().Brake) BuildBrakeProfile();
}

void ForgetProfiles() {
  Built = TBuilt{};
  SplitAllowanceBuilt = false;
  ++ProfileBuilds;
}

void EnsureProfiles() {
  EnsureSplitAllowance();
  SetManoeuvreConstants();
  EnsureGapProfile();
  EnsureSlowProfile();
  EnsureRiseProfiles();
  EnsureBrakeProfile();
}
