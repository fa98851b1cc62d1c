/*
 * Turns command-line words or a scenario file into a checked run for the explorer to show, and
 * turns a run back into a companion command line. Both ways in go through ReadRequest, which fills
 * a request in stages: length, ticks and seed first, because the later checks are made against the
 * ticks, and the fit of the scenario last, because it needs the longest train length. The callers
 * differ in the run they fall back on and in whether a usage error ends with a help hint. An empty
 * outcome means success throughout.
 */
#include "explorer/command.h"

#include <cmath>

#include "analysis/decimal.h"
#include "analysis/scenario.h"
#include "analysis/scenario_file.h"
#include "frontend/checks.h"
#include "frontend/command_tables.h"
#include "frontend/scenario_options.h"
#include "frontend/values.h"
#include "sim/units.h"

namespace {
// The companion's option `name` of `run`, with its kind and range, under the explorer's words;
// nothing is required, and --at needs no picture.
TOptionSpec RunRule(const char* name, const char* description) {
  // Looked up by name in RunSpec, so the kind and range stay tied to the companion's option; the
  // four fields set below are what the explorer changes.
  return OptionOf(RunSpec, name)->With([&](TOptionSpec& o) {
    o.Description = description;
    o.Required = false;
    o.Needs = nullptr;
    o.Draws = false;
  });
}

// The companion's messages point to its own help; the explorer's to the explorer's on its
// command line (`hint`), to none in its window.
TOutcome InExplorerTerms(TOutcome outcome, bool hint = true) {
  if (!outcome) return outcome;
  std::string& message = outcome->Message;
  // The pattern stops before any subcommand and the closing bracket, so it matches whichever help
  // the message points to. Everything from there to the end is cut, which relies on the hint
  // standing last.
  const size_t at = message.rfind(" (see traincmp-cli");
  if (at != std::string::npos) message.erase(at);
  if (hint && outcome->Status == ExitUsage) message += " (see traincmp-explorer --help)";
  return outcome;
}

// A word as a POSIX shell reads it back: as it is when it holds nothing the shell treats
// specially, else in single quotes.
std::string ShellWord(const std::string& word) {
  // An empty word counts as not plain: written bare it would vanish from the line, while '' keeps
  // its place as an argument.
  const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789._/-+=:,@%") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the quoting, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// What the explorer takes from a scenario file's [run]: all of `run`'s keys, as it shows all
// that they change.
const std::vector<std::string> FileKeys = {"length", "ticks", "seed", "detectors", "set_length2", "min_gap_m",
                                           "min_time_gap_s"};

// The request of `arguments`, with the length, ticks and seed of `shown` where neither they nor
// a scenario file give them; the companion's messages.
TOutcome ReadRequest(const std::vector<std::string>& arguments, const TTimelineRun& shown, TExplorerRequest& request) {
  const TCommandSpec& spec = ExplorerSpec();
  TArguments parsed;
  TScenarioRequest scenario;
  // Merges the file's [run] values with the arguments, so the lookups in `parsed` further down see
  // both alike.
  if (TOutcome failure = ParseWithScenario(spec, arguments, FileKeys, parsed, scenario)) return failure;
  if (parsed.Help()) {
    // Returns before the run is filled in, so a caller has to look at Help before it uses Run.
    request.Help = true;
    return std::nullopt;
  }
  if (TOutcome failure = CheckOptions(spec, parsed, {"length", "ticks", "seed"})) return failure;
  // Written field by field as the checks pass, so after a failure the request may be partly
  // filled.
  TTimelineRun& run = request.Run;
  run.Length = WholeOf(parsed, "length", shown.Length);
  run.Ticks = WholeOf(parsed, "ticks", shown.Ticks);
  // The dereference relies on the check of "seed" just above having passed.
  run.Seed = parsed.Has("seed") ? *Seed(parsed.Value("seed")) : shown.Seed;
  // A file's changes were checked against its own ticks or the whole run; where the ticks are
  // those shown instead, against them, by the file's line.
  if (const TScenarioRun& file = scenario.FromFile; file.LengthChanges && !parsed.Has("ticks"))
    for (size_t i = 0; i < file.LengthChanges->size(); ++i)
      if ((*file.LengthChanges)[i].Tick > run.Ticks)
        return UsageError(parsed.Value("scenario") + ":" + std::to_string(ScenarioLineOf(file, "run.set_length2[]", i)) +
                              ": key 'run.set_length2.tick': " + std::to_string((*file.LengthChanges)[i].Tick) +
                              " is after the last tick " + std::to_string(run.Ticks) + " (the ticks shown)",
                          spec.Name);
  // Needs run.Ticks settled, since a change has to fall within the run.
  if (TOutcome failure = LengthChangesOf(parsed, run.Ticks, spec.Name, run.LengthChanges)) return failure;
  if (TOutcome failure = CheckOptions(spec, parsed, {"detector"})) return failure;
  // Without detectors given, the request's own initial set stays, not that of `shown`; the same
  // goes for lane 2's changes.
  if (parsed.Has("detector")) run.Detectors = WholesOf(parsed, "detector");
  // The criterion shown stays where neither the line nor a file gives its values.
  run.Criterion = shown.Criterion;
  if (TOutcome failure = CriterionOptions(parsed, spec.Name, run.Criterion)) return failure;
  // The range of --at ends at this run's ticks: with --ticks 200, --at 300 is refused.
  if (TOutcome failure = CheckOptions(spec, parsed, {"at"}, run.Ticks)) return failure;
  request.At = WholeOf(parsed, "at", 0);
  // Comes after the length changes because LongestOf(run) has to count them: a run that starts at
  // length 4 and is later set to 9 must fit at 9.
  if (TOutcome failure = ScenarioFits(scenario.Scenario, run.Ticks, LongestOf(run), spec.Name, &scenario))
    return failure;
  run.Scenario = scenario.Scenario;
  if (parsed.Has("scenario")) request.Scenario = parsed.Value("scenario");
  return std::nullopt;
}
}  // namespace

const TCommandSpec& ExplorerSpec() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const TCommandSpec spec = {
      "explorer",
      "a window over one run: any tick, forwards or backwards, exactly",
      "[--length N] [--seed S] [--ticks T] [--set NAME=VALUE]... [--scenario FILE] [--at TICK] [OPTIONS]",
      "Shows the track picture of one run of both lanes at any tick, as traincmp-cli run --picture draws it, "
      "with both lanes' summary, the time-distance diagram and the vehicles' records.",
      {
          RunRule("length", "train length of both lanes, {range} (default 10)"),
          RunRule("ticks", "ticks to run, {range} (default 5000); a tick is 0.0556 s"),
          RunRule("seed", "seed of the vehicle colours ({range}; default 1). Colours never affect motion."),
          RunRule("set-length2", "set lane 2's train length to N (1 to 10) just before the passes of tick T (1 to the "
                                 "last tick), as traincmp-cli run does. Applied in tick order."),
          RunRule("detector", "a detector of the summary at X metres (a whole number, {range}). Given at all, the "
                              "detectors given replace the default set 1000, 2500, 5000."),
          ScenarioOption.With([](TOptionSpec& o) {
            o.Description = "show the scenario of a TOML file as traincmp-cli reads it: its parameters and, under [run], "
                            "its length, ticks, seed, detectors and lane 2's changes (set_length2), as traincmp-cli "
                            "run --save-scenario writes them; any other key of [run] is refused (an option given on "
                            "the command line takes precedence)";
          }),
          SetOption.With([](TOptionSpec& o) {
            o.Description = "set a scenario parameter ({parameters}; see traincmp-cli "
                            "run --help), after those of --scenario";
          }),
          RunRule("at", "the tick shown first, {range} (default 0, the picture before the first tick)"),
          MinGapOption.With([](TOptionSpec& o) {
            o.Description = "count a conflict wherever a vehicle on the track is less than G m behind the one ahead "
                            "(0 to 100 in steps of 0.01; default 0: only an overlap, a gap below 0, is one), as "
                            "traincmp-cli run does: the summary adds the conflicts, and the picture can mark them";
          }),
          MinTimeGapOption,
      },
      nullptr,
      ""};
  return spec;
}

TOutcome ParseExplorer(const std::vector<std::string>& arguments, TExplorerRequest& request) {
  // A default-constructed run stands in for the one shown, so options left out take its values.
  return InExplorerTerms(ReadRequest(arguments, TTimelineRun{}, request));
}

TOutcome ScenarioFileRun(const std::string& path, const TTimelineRun& shown, TTimelineRun& run) {
  TExplorerRequest request;
  // Option and path form a single argument, so a path with spaces needs no quoting. The caller's
  // `run` is assigned only after success and keeps its old value on failure.
  if (TOutcome failure = InExplorerTerms(ReadRequest({"--scenario=" + path}, shown, request), false)) return failure;
  run = request.Run;
  return std::nullopt;
}

std::string ExplorerHelp() {
  std::string text = HelpOf(ExplorerSpec());
  const std::string companion = "Usage: traincmp-cli ";
  // Replaces only the leading usage words; mentions of traincmp-cli further down refer to the
  // companion and stay.
  if (text.compare(0, companion.size(), companion) == 0) text.replace(0, companion.size(), "Usage: traincmp-explorer ");
  return text;
}

// Rounds to whole hundredths instead of truncating, as a decimal such as 0.29 may have no exact
// binary form and its product with 100 could land just under 29. 0.5 becomes 50 hundredths and is
// written "0.5".
std::string CriterionValueText(long double value) { return ShortUnscaled(std::llrint(value * 100.0L), 2); }

std::string CommandLineFor(const TTimelineRun& run, int32_t tick, const std::string& picture) {
  std::string line = "traincmp-cli run --length " + std::to_string(run.Length) + " --seed " + std::to_string(run.Seed);
  // From here to the scenario's parameters, an option is written only where the run departs from
  // what leaving it out means.
  if (run.Ticks != LastTick) line += " --ticks " + std::to_string(run.Ticks);
  for (const TLengthChange& c : run.LengthChanges)
    line += " --set-length2 " + std::to_string(c.Tick) + ":" + std::to_string(c.Length);
  // One differing detector brings out the whole list, because detectors given replace the default
  // set: 1000, 2500 and 4000 are written as three options.
  if (run.Detectors != TTimelineRun().Detectors)
    for (int32_t metres : run.Detectors) line += " --detector " + std::to_string(metres);
  for (const TCriterionField& f : CriterionFields)
    if (run.Criterion.*f.Field > 0.0L) line += std::string(" --") + f.Option + " " + CriterionValueText(run.Criterion.*f.Field);
  const TScenario defaults;
  for (const TScenarioParameter& p : ScenarioParameters) {
    const std::string value = ScenarioValueText(run.Scenario, p.Name);
    // Compares the texts, not the numbers, so a parameter is written exactly when its printed
    // value differs from the default's.
    if (value != ScenarioValueText(defaults, p.Name)) line += std::string(" --set ") + p.Name + "=" + value;
  }
  // The picture's path is free text, hence the quoting. The tick is always written, even when it
  // is 0.
  return line + " --picture " + ShellWord(picture) + " --at " + std::to_string(tick);
}
