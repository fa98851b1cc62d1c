#pragma once
// The scenario options of the commands that run: --scenario FILE, --set NAME=VALUE and
// --save-scenario FILE, with their declarations and their checks.
#include <string>
#include <utility>
#include <vector>

#include "analysis/scenario_file.h"
#include "frontend/options.h"
#include "frontend/status.h"

// The declarations, as each command that runs lists them.
inline constexpr TOptionSpec ScenarioOption = {
    "scenario", "FILE.toml",
    "run the scenario of a TOML file (a regular file or a FIFO of at most 1 MiB): its parameters at the top (see "
    "Scenarios below) and, under [run], what --save-scenario writes of a run, each key one the command takes (an "
    "option given on the command line takes precedence)",
    false, "toml"};
inline constexpr TOptionSpec SetOption = {
    "set", "NAME=VALUE",
    "set a scenario parameter ({parameters}; see Scenarios below), after those of --scenario; each parameter "
    "once",
    true};
inline constexpr TOptionSpec SaveScenarioOption = {
    "save-scenario", "FILE.toml",
    "write the scenario and the run as a TOML file that --scenario reads back to the same run, byte for byte",
    false, "toml"};


inline constexpr TOptionSpec SweepOption = {
    "sweep", "NAME=A:B[:STEP]",
    "run every length at each value of a scenario parameter ({parameters}): A, A + STEP, ... up to B (STEP 1 when "
    "not given), or "
    "the values of NAME=V1,V2,...; given for several parameters, at every combination (a grid, the first varying "
    "slowest). One row per point, length and lane, with a column per parameter",
    true};
inline constexpr TOptionSpec ShardOption = {
    "shard", "K/N",
    "run only part K of N (1 <= K <= N) of the grid's runs, in the order of the rows: the N parts' CSV files, "
    "each with its header, concatenated with the first header only, are the whole grid's CSV byte for byte"};

// The safety criterion (TCriterion) of the commands that run.
inline constexpr TOptionSpec MinGapOption = {
    "min-gap-m", "G",
    "count a conflict wherever a vehicle on the track is less than G m behind the one ahead (0 to 100 in steps of "
    "0.01; default 0: only an overlap, a gap below 0, is one); the summaries add the conflicts beside the overlaps, "
    "and capacity finds the densest conflict-free spacing"};
inline constexpr TOptionSpec MinTimeGapOption = {
    "min-time-gap-s", "S",
    "count a conflict wherever a vehicle's time gap (its gap over its own speed, where that is above 0) is below S "
    "s (0 to 60 in steps of 0.01; default 0), with --min-gap-m or alone"};

// --min-gap-m and --min-time-gap-s into `criterion`; a usage error on a value off its grid.
TOutcome CriterionOptions(const TArguments& parsed, const char* command, TCriterion& criterion);

// What a command that runs takes from its scenario options.
struct TScenarioRequest {
  TScenario Scenario;
  TScenarioRun FromFile;  // the run the --scenario file describes, if one was given
  // The parameters the file set and --set did not, each with "FILE:LINE: key 'NAME': ".
  std::vector<std::pair<std::string, std::string>> Origins;
};

// Parses the arguments of `spec`; with --scenario FILE, the file's run values the command line
// does not give are added as the options that give them (`takes` lists which, as file keys;
// any other key of [run] is refused), and the arguments are parsed again, so that they are
// checked as if they were typed. Then reads the parameters: the file's, then each --set in
// turn, each parameter set once. A usage error on bad usage or input; a failure when the file
// cannot be read.
TOutcome ParseWithScenario(const TCommandSpec& spec, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& takes, TArguments& parsed, TScenarioRequest& request);

struct TSweep;
// The command line this process was given, its program first (RunCommandLine keeps it).
extern std::vector<std::string> GivenCommandLine;
// The provenance (analysis/provenance.h) of what the command writes: the command line as given,
// the sweep's scenario, its grids, lengths and --spacings as written, its horizon and criterion.
void SetProvenance(const TArguments& parsed, const TSweep& sweep);

// The grid of --sweep over the sweep's scenario and the part of --shard, into the sweep; a
// usage error on bad usage.
TOutcome GridOptions(const TArguments& parsed, const char* command, TSweep& sweep);

// Whether the scenario fits a run of `ticks` ticks whose longest train has `longest` vehicles;
// a usage error with the range otherwise, which names the file's line of the spacing (or the
// fleet) when `request` tells it came from one. Fewer ticks are suggested where
// `ticksCanChange`.
TOutcome ScenarioFits(const TScenario& scenario, int32_t ticks, int32_t longest, const char* command,
                      const TScenarioRequest* request = nullptr, bool ticksCanChange = true);
