#pragma once
// The explorer's command line: --length, --seed, --ticks, --set-length2, --detector, --set,
// --scenario, --at, --min-gap-m and --min-time-gap-s, declared with the rules of the companion's `run` options (the same
// ranges, the same checks, the same scenario reader), so that a line that the companion takes
// the explorer takes too. Its Open... reads a scenario file by the same rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/options.h"
#include "frontend/status.h"
#include "explorer/run_choice.h"

// What the explorer is asked to show.
struct TExplorerRequest {
  TTimelineRun Run;
  int32_t At = 0;                       // the tick shown first
  std::optional<std::string> Scenario;  // the scenario file, when one was given
  bool Help = false;
};

// The declaration of the explorer's options: the companion's rules under the explorer's words.
const TCommandSpec& ExplorerSpec();

// Reads and checks the arguments (after the program's name). A usage error (exit 2) with one
// line naming the explorer's help on bad usage.
TOutcome ParseExplorer(const std::vector<std::string>& arguments, TExplorerRequest& request);

// The run that a scenario file describes, read as --scenario FILE reads it (Open...): what the
// file gives of [run] (length, ticks, seed, lane 2's changes, the detectors) and its parameters;
// the length, ticks and seed of `shown` where the file gives none. Any other key of [run] is
// refused with the file's line. A failure with one line (without the help's hint) otherwise.
TOutcome ScenarioFileRun(const std::string& path, const TTimelineRun& shown, TTimelineRun& run);

// The explorer's --help.
std::string ExplorerHelp();

// A value of the safety criterion as --min-gap-m and --min-time-gap-s take it: "2", "0.5".
std::string CriterionValueText(long double value);

// The traincmp-cli line that reproduces the view: its run (lane 2's changes, the detectors
// and the criterion too), its scenario and its picture at the tick shown, written to `picture`.
std::string CommandLineFor(const TTimelineRun& run, int32_t tick, const std::string& picture);
