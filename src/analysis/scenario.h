#pragma once
// The scenario parameters as the companion takes them: their names, ranges and defaults, read
// from text (an option's NAME=VALUE or a scenario file) and checked, and written as text that
// reads back to the same bits; and the spacing a run allows. The rooms beside it: the decimal
// grammar its numbers are read by (decimal.h), the scenario file's reader and writer
// (scenario_file.h) and the grids of sweeps (grid.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kinematics/scenario.h"

// One parameter: its name in options and files, the field of the scenario it sets, its range
// as values, and what the help says of it.
struct TScenarioParameter {
  const char* Name;  // "slow_mps"
  // The field it sets: a whole number, or a decimal read straight into long double.
  int32_t TScenario::*WholeField;
  long double TScenario::*DecimalField;
  // Its range, Lo to Hi in steps of Step, in units of 10^-Places (a decimal's hundredths, a
  // whole number's ones): its value's exact decimal text is on that grid.
  int32_t Places;
  int64_t Lo, Hi, Step;
  // Where the run narrows the range further, what the help says of it; nullptr where it does not.
  const char* RunBound;
  const char* Description;  // one sentence for the help and the guide
  // A parameter of the energy measure (analysis/energy.h): it moves no vehicle, and the
  // summaries name it only where the energy measure's parameters are not all the defaults.
  bool Measure = false;

  bool Whole() const { return WholeField != nullptr; }
};
extern const std::vector<TScenarioParameter> ScenarioParameters;

// The parameters' names as messages list them: "spacing_px, vehicles, ...".
std::string ScenarioParameterNames();

// The parameter `name`; nullptr when there is none.
const TScenarioParameter* ParameterNamed(const std::string& name);

// A parameter's range as the help and the messages write it, from its values: "0.02 to 6 in
// steps of 0.02", "1 to 1000, with the spacing's range of the run".
std::string ParameterRangeText(const TScenarioParameter& parameter);

// A parameter's default as written, "3.5", "18": its value in TScenario().
std::string ParameterDefaultText(const TScenarioParameter& parameter);

// Sets the parameter `name` from the text of its value, checked against its own range (the
// ranges that depend on the run are checked by ScenarioFitsRun). The text is a number in
// decimal: an optional '+', digits and, for a decimal parameter, a fraction and an exponent
// ("3.5", "+3.50", "35e-1" are one value); a decimal must be exactly on its grid (2.28 is,
// 2.2800000000000002 is not). False with `error` saying what is wrong, the range included.
bool SetScenarioParameter(TScenario& scenario, const std::string& name, const std::string& text, std::string& error);

// The value of a parameter as text that reads back to the same bits: "3.5", "18". The drafting
// tables (drafting_ahead, drafting_behind) as TOML writes them: "[[0.5, 0.45], [1.85, 0.38]]".
std::string ScenarioValueText(const TScenario& scenario, const std::string& name);

// The spacings a run with these ticks and train lengths (the largest, lane 2's changes
// included) can have in this scenario: from the smallest at which the last train, never closed
// by a cut, is still queued at the last tick, to the largest at which lane 2's slow-down table
// still covers the wait of a train's leader for its last vehicle.
struct TSpacingRange {
  int32_t Least, Most;
};
TSpacingRange SpacingRangeFor(const TScenario& scenario, int32_t ticks, int32_t longest);

// Whether the scenario's spacing is within SpacingRangeFor; `error` says the range otherwise,
// and what would make the run fit (fewer ticks only where `ticksCanChange`).
bool ScenarioFitsRun(const TScenario& scenario, int32_t ticks, int32_t longest, std::string& error,
                     bool ticksCanChange = true);

// A text as messages quote it, 'text', with control characters (a newline) written as escapes
// (\n, \x01), so that a message stays one line; a long one cut by CutText.
std::string QuotedText(const std::string& text);

// A text a message echoes, 'text', cut after MaxEchoedBytes (before a UTF-8 character) as
// 'text...' (N bytes), so that no message repeats a long input whole.
constexpr size_t MaxEchoedBytes = 120;
std::string CutText(const std::string& text);

// The energy measure's parameters in one line, "mass_kg 1000, ..., drafting_behind [[0.5,
// 0.25], ...]", for the summaries of a run whose energy parameters are not all the defaults.
std::string EnergyScenarioWords(const TScenario& scenario);
// The same as the members of a JSON object: "\"mass_kg\": 1000, ...".
std::string EnergyScenarioMembers(const TScenario& scenario);
// The names of the energy measure's parameters and tables, in the order the summaries name them.
const std::vector<std::string>& EnergyScenarioNames();

// The queue's inflow in vehicles per hour: 3600 / (spacing x 0.0556 s).
long double InflowOf(const TScenario& scenario);
