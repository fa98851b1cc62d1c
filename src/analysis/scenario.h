#pragma once
// The scenario parameters as the companion takes them: their names, ranges and defaults, read
// from text (an option's NAME=VALUE or a scenario file) and checked, and written back as a file
// that reads back to the same bits. Made in four rooms: the parameter table and the spacing a
// run allows (scenario.cpp), the decimal grammar its numbers are read by (decimal.h), the
// scenario file's reader and writer (scenario_file.cpp) and the grids of sweeps (grid.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/run.h"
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

// What a scenario file holds besides the parameters: the run it describes. Each command takes
// what is its own (run: length, seed and lane 2's changes; compare: lengths, sweeps and shard)
// and the ticks and detectors; a key a command does not take is refused (ScenarioLineOf tells
// where it is).
struct TScenarioRun {
  std::optional<int32_t> Length;
  std::optional<std::vector<int32_t>> Lengths;
  std::optional<int32_t> Ticks;
  std::optional<uint64_t> Seed;
  std::optional<std::vector<int32_t>> Detectors;
  std::optional<std::vector<TLengthChange>> LengthChanges;
  std::optional<std::vector<std::string>> Sweeps;  // as --sweep gives them: "slow_mps=2,3"
  std::optional<std::string> Shard;                // as --shard gives it: "1/2"
  // capacity's: the spacings as --spacings gives them ("12:16:2"), and the criterion's values
  // as --min-gap-m and --min-time-gap-s give them ("2", "0.5").
  std::optional<std::string> Spacings, MinGapM, MinTimeGapS;
  // Where the file gave each key ("spacing_px", "run.ticks"; each of lane 2's changes as
  // "run.set_length2" in order): its line.
  std::vector<std::pair<std::string, int32_t>> Lines;
};

// The line of the file at which `key` was given, 0 when it was not.
int32_t ScenarioLineOf(const TScenarioRun& run, const std::string& key, size_t nth = 0);

// The limits of what is read as a scenario file, so that no input can exhaust the reader:
// its size (a FIFO or process substitution is read up to the same size), the parts of a
// dotted key or table header (a valid scenario's keys have at most two), and how deep arrays,
// inline tables and table headers nest (a valid scenario's deepest value,
// run = {set_length2 = [{tick = T, length = N}]}, is three deep).
constexpr size_t MaxScenarioFileBytes = size_t{1} << 20;
constexpr size_t MaxScenarioStreamBytes = MaxScenarioFileBytes;
constexpr int32_t MaxKeyParts = 16;
constexpr int32_t MaxNesting = 8;

// Every key [run] may hold, as ReadScenarioFile takes them when its caller names none.
extern const std::vector<std::string> ScenarioRunKeys;

// How reading a scenario file went: read; refused (not a regular file or FIFO, too large, not
// TOML, a bad key or value: bad input); or a read that failed (an I/O error).
enum class TScenarioReading { Read, Refused, Failed };

// Reads a scenario file (TOML): the parameters at the top, the run under [run]. `error` says
// what is wrong otherwise: "FILE:LINE: key 'NAME': what is wrong" for a file that is not TOML,
// an unknown or repeated key, a value of the wrong type or out of its range; "FILE: cannot be
// read: CAUSE" for a file that cannot be opened or read. A file is opened without waiting: one
// that would block a read (a FIFO's writer aside) is refused. `reader` and `takes`, when given,
// name who reads the file ("compare") and the keys of [run] it takes, which the message of an
// unknown key of [run] lists (ScenarioRunKeys otherwise).
TScenarioReading ReadScenarioFile(const std::string& path, TScenario& scenario, TScenarioRun& run, std::string& error,
                                  const std::string& reader = "", const std::vector<std::string>* takes = nullptr);

// The text of a scenario file that ReadScenarioFile reads back to this scenario and run.
std::string ScenarioFileText(const TScenario& scenario, const TScenarioRun& run);

// The grid of scenarios of the sweeps, each "NAME=A:B[:STEP]" (A, A + STEP, ... up to B; STEP 1
// when not given) or "NAME=V1,V2,...", over `base`: every combination, the first sweep varying
// slowest. Each value is read from its own decimal text, as --set reads it, so a swept value has
// the bits of the same value set. False with `error` on a malformed sweep, a parameter swept
// twice, a value given twice, a value out of its range or off its grid (each message names the
// sweep), or a grid of more than MaxGridPoints. A range's STEP is at most B - A plus one unit of
// the last decimal place written (1:10:10 is 1 alone; 1:10:11 and 2:3:5 are refused), as the
// lists of whole numbers take it.
constexpr size_t MaxGridPoints = 10000;
// The most parts a grid is sharded into (--shard K/N).
constexpr int64_t MaxShards = 1000000;
bool ScenarioGrid(const TScenario& base, const std::vector<std::string>& sweeps, std::vector<TScenario>& grid,
                  std::string& error);

