#pragma once
// The scenario parameters as the companion takes them: their names, ranges and defaults, read
// from text (an option's NAME=VALUE or a scenario file) and checked, and written back as a file
// that reads back to the same bits.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/run.h"
#include "kinematics/scenario.h"

// One parameter: its name in options and files, and what the help says of it.
struct TScenarioParameter {
  const char* Name;         // "slow_mps"
  bool Whole;               // a whole number; otherwise a decimal read straight into long double
  const char* Default;      // as written: "3.5"
  const char* Range;        // "0.02 to 6 in steps of 0.02"
  const char* Description;  // one sentence for the help and the guide
};
extern const std::vector<TScenarioParameter> ScenarioParameters;

// Sets the parameter `name` from the text of its value, checked against its own range (the
// ranges that depend on the run are checked by ScenarioFitsRun). False with `error` saying what
// is wrong, the range included.
bool SetScenarioParameter(TScenario& scenario, const std::string& name, const std::string& text, std::string& error);

// The value of a parameter as text that reads back to the same bits: "3.5", "18".
std::string ScenarioValueText(const TScenario& scenario, const std::string& name);

// The spacings a run with these ticks and train lengths (the largest, lane 2's changes
// included) can have in this scenario: from the smallest at which the last train, never closed
// by a cut, is still queued at the last tick, to the largest at which lane 2's slow-down table
// still covers the wait of a train's leader for its last vehicle.
struct TSpacingRange {
  int32_t Least, Most;
};
TSpacingRange SpacingRangeFor(const TScenario& scenario, int32_t ticks, int32_t longest);

// Whether the scenario's spacing is within SpacingRangeFor; `error` says the range otherwise.
bool ScenarioFitsRun(const TScenario& scenario, int32_t ticks, int32_t longest, std::string& error);

// The queue's inflow in vehicles per hour: 3600 / (spacing x 0.0556 s).
long double InflowOf(const TScenario& scenario);

// What a scenario file holds besides the parameters: the run it describes. Each command takes
// what is its own (run: length, seed and lane 2's changes; compare: lengths) and the ticks and
// detectors.
struct TScenarioRun {
  std::optional<int32_t> Length;
  std::optional<std::vector<int32_t>> Lengths;
  std::optional<int32_t> Ticks;
  std::optional<uint64_t> Seed;
  std::optional<std::vector<int32_t>> Detectors;
  std::optional<std::vector<TLengthChange>> LengthChanges;
};

// Reads a scenario file (TOML): the parameters at the top, the run under [run]. False with
// `error` as "FILE:LINE: key 'NAME': what is wrong" for a file that is not TOML, an unknown or
// repeated key, a value of the wrong type or out of its range.
bool ReadScenarioFile(const std::string& path, TScenario& scenario, TScenarioRun& run, std::string& error);

// The text of a scenario file that ReadScenarioFile reads back to this scenario and run.
std::string ScenarioFileText(const TScenario& scenario, const TScenarioRun& run);

// The grid of scenarios of the sweeps, each "NAME=A:B[:STEP]" (A, A + STEP, ... up to B; STEP 1
// when not given) or "NAME=V1,V2,...", over `base`: every combination, the first sweep varying
// slowest. Each value is read from its own decimal text, as --set reads it, so a swept value has
// the bits of the same value set. False with `error` on a malformed sweep, a parameter swept
// twice, a value out of its range or a grid of more than MaxGridPoints.
constexpr size_t MaxGridPoints = 10000;
bool ScenarioGrid(const TScenario& base, const std::vector<std::string>& sweeps, std::vector<TScenario>& grid,
                  std::string& error);
