#pragma once
// Speed profiles of the jerk-limited manoeuvres, one entry per step of 0.01 s, in m/s.
// Built by their builders and only read by everything else. Every value is computed in x87
// extended precision, operation by operation, so that each rebuild gives the same bits.
#include <cstddef>
#include <cstdint>

constexpr int32_t ProfileSteps = 5000;  // steps 0..5000
constexpr int32_t GapRows = 300;        // rows 0..300, row r closes r x 0.5 m
constexpr int32_t SplitSizes = 12;      // SplitAllowance entries 0..12
constexpr int32_t SlowProfileLastStep = 3000;  // SlowProfile is built up to here; 0 beyond

extern int32_t MaxAccel;   // m/s^2
extern int32_t Jerk;       // m/s^3
extern int32_t RampSteps;  // steps to ramp the acceleration between 0 and MaxAccel

// Row r of the gap table is zero from step GapSteps[r] on (and at step 0): every build of a
// row writes those zeros or finds them there. The table, 24 MB, is allocated (zero) when a
// build first writes a row, not held as static data: a program starts without it, and one
// that cannot have the memory is told so (std::bad_alloc) where it can say it. Null before.
extern long double (*GapProfile)[ProfileSteps + 1];
constexpr size_t GapProfileBytes = sizeof(long double) * (GapRows + 1) * (ProfileSteps + 1);
extern int32_t GapSteps[GapRows + 1];
extern long double SlowProfile[ProfileSteps + 1];
extern long double RiseProfile[ProfileSteps + 1];
extern long double RiseFromSlowProfile[ProfileSteps + 1];
extern long double BrakeProfile[ProfileSteps + 1];
extern long double SplitAllowance[SplitSizes + 1];
extern int32_t SlowEndStep;
extern int32_t RiseEndStep;
extern int32_t RiseFromSlowEndStep;
// The slow-down from 8 m/s and the rise from the slow speed are those of Scenario.SlowMps
// (kinematics/scenario.h); every other table is the same in every scenario.
// Counts the builds of any table (a gap row on its own included): whatever is formed from the
// tables can tell when to form itself again.
extern uint32_t ProfileBuilds;

void BuildSplitAllowance();
// The values SetManoeuvreConstants gives Jerk, MaxAccel and RampSteps, for code that needs them
// without setting them (a check made while a run in another thread reads them).
constexpr int32_t ManoeuvreJerk = 2, ManoeuvreMaxAccel = 2, ManoeuvreRampSteps = 100;
void SetManoeuvreConstants();  // Jerk, MaxAccel, RampSteps
void BuildGapProfile();        // GapProfile and GapSteps
void BuildSlowProfile();       // SlowProfile and SlowEndStep
// Where the slow-down from 8 m/s to `slowMps` stops holding its deceleration, for the manoeuvre
// constants in force: the ramp, the hold to Round(Round((8 - slowMps) x 100) / MaxAccel), the ramp.
int32_t SlowHoldEnd(long double slowMps);  // the end of the hold; SlowEndStep is RampSteps later
int32_t SlowHoldEnd(long double slowMps, int32_t maxAccel);  // the same for the given MaxAccel
void BuildRiseProfiles();      // RiseProfile, RiseEndStep, RiseFromSlowProfile, RiseFromSlowEndStep
void BuildBrakeProfile();

// Every table in the order the create-and-paint handler builds them, for callers
// without a window: SplitAllowance, the constants, then the five profiles.
void BuildProfiles();

// The same tables, built only where they are not built yet. The profiles depend on the
// manoeuvre constants alone (SplitAllowance on nothing): a table built for the constants in
// force is kept, one built for others is built again. Each gives the bits its builder above
// gives. The gap table can also be built a row at a time, as rows are needed; a row never
// built before is built without writing its tail, which is still zero.
void EnsureSplitAllowance();
void EnsureGapProfile();
void EnsureSlowProfile();
void EnsureRiseProfiles();
void EnsureBrakeProfile();
void EnsureProfiles();  // all of them, in the order of BuildProfiles, constants included
// The given row (held within 0..GapRows) and its end step in GapSteps, built if they are not.
const long double* EnsureGapRow(int32_t row);
// Forgets every table built, so that each is built again when next ensured, and counts a build
// so that whatever is formed from them is formed again: for a copy of a process whose tables
// may be half built (forked while another thread built them).
void ForgetProfiles();
