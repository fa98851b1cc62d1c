#pragma once
// The scenario file (TOML): its reader, with the guards that keep any input from exhausting it
// or waiting on it, and its writer, whose text reads back to the same scenario and run. The
// parameters are those of the table (scenario.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/run.h"
#include "kinematics/scenario.h"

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

// What a file's [run] holds of one run's options, as `run --save-scenario` writes them and the
// explorer saves the run it shows: the length, ticks, seed, detectors and lane 2's changes, so
// that the file read back gives the same run. (The scenario is written beside it; a
// criterion's values are written as they were given.)
TScenarioRun ScenarioRunOf(const TRunOptions& options);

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
