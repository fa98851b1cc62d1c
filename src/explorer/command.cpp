#include "explorer/command.h"

#include "analysis/scenario.h"
#include "cli/checks.h"
#include "cli/help.h"
#include "cli/scenario_options.h"
#include "cli/values.h"
#include "sim/units.h"

namespace {
// The companion's option `name` of `run`, with its kind and range, under the explorer's words;
// nothing is required, and --at needs no picture.
TOptionSpec RunRule(const char* name, const char* description) {
  return OptionOf(RunSpec, name)->With([&](TOptionSpec& o) {
    o.Description = description;
    o.Required = false;
    o.Needs = nullptr;
    o.Draws = false;
  });
}

// The companion's messages point to its own help; the explorer's to the explorer's.
TOutcome InExplorerTerms(TOutcome outcome) {
  if (!outcome) return outcome;
  std::string& message = outcome->Message;
  const size_t hint = message.rfind(" (see traincmp-cli");
  if (hint != std::string::npos) message.erase(hint);
  if (outcome->Status == ExitUsage) message += " (see traincmp-explorer --help)";
  return outcome;
}

// A word as a POSIX shell reads it back: as it is when it holds nothing the shell treats
// specially, else in single quotes.
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789._/-+=:,@%") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

constexpr int32_t DefaultLength = 10;
constexpr uint64_t DefaultSeed = 1;
}  // namespace

const TCommandSpec& ExplorerSpec() {
  static const TCommandSpec spec = {
      "explorer",
      "a window over one run: any tick, forwards or backwards, exactly",
      "[--length N] [--seed S] [--ticks T] [--set NAME=VALUE]... [--scenario FILE] [--at TICK]",
      "Shows the track picture of one run of both lanes at any tick, as traincmp-cli run --picture draws it, "
      "with both lanes' summary, the time-distance diagram and the vehicles' records.",
      {
          RunRule("length", "train length of both lanes, {range} (default 10)"),
          RunRule("ticks", "ticks to run, {range} (default 5000); a tick is 0.0556 s"),
          RunRule("seed", "seed of the vehicle colours ({range}; default 1). Colours never affect motion."),
          ScenarioOption.With([](TOptionSpec& o) {
            o.Description = "show the scenario of a TOML file as traincmp-cli reads it: its parameters and, under [run], "
                            "its length, ticks and seed (an option given on the command line takes precedence)";
          }),
          SetOption.With([](TOptionSpec& o) {
            o.Description = "set a scenario parameter (spacing_px, vehicles, slow_mps, close_m, reopen_m; see traincmp-cli "
                            "run --help), after those of --scenario";
          }),
          RunRule("at", "the tick shown first, {range} (default 0, the picture before the first tick)"),
      },
      nullptr,
      ""};
  return spec;
}

TOutcome ParseExplorer(const std::vector<std::string>& arguments, TExplorerRequest& request) {
  const TCommandSpec& spec = ExplorerSpec();
  TArguments parsed;
  TScenarioRequest scenario;
  if (TOutcome failure = ParseWithScenario(spec, arguments, {"length", "ticks", "seed"}, parsed, scenario))
    return InExplorerTerms(failure);
  if (parsed.Help()) {
    request.Help = true;
    return std::nullopt;
  }
  if (TOutcome failure = CheckOptions(spec, parsed, {"length", "ticks", "seed"})) return InExplorerTerms(failure);
  TTimelineRun& run = request.Run;
  run.Length = WholeOf(parsed, "length", DefaultLength);
  run.Ticks = WholeOf(parsed, "ticks", LastTick);
  run.Seed = parsed.Has("seed") ? *Seed(parsed.Value("seed")) : DefaultSeed;
  if (TOutcome failure = CheckOptions(spec, parsed, {"at"}, run.Ticks)) return InExplorerTerms(failure);
  request.At = WholeOf(parsed, "at", 0);
  if (TOutcome failure = ScenarioFits(scenario.Scenario, run.Ticks, run.Length, spec.Name))
    return InExplorerTerms(failure);
  run.Scenario = scenario.Scenario;
  if (parsed.Has("scenario")) request.Scenario = parsed.Value("scenario");
  return std::nullopt;
}

std::string ExplorerHelp() {
  std::string text = HelpOf(ExplorerSpec());
  const std::string companion = "Usage: traincmp-cli ";
  if (text.compare(0, companion.size(), companion) == 0) text.replace(0, companion.size(), "Usage: traincmp-explorer ");
  return text;
}

std::string CommandLineFor(const TTimelineRun& run, int32_t tick, const std::string& picture) {
  std::string line = "traincmp-cli run --length " + std::to_string(run.Length) + " --seed " + std::to_string(run.Seed);
  if (run.Ticks != LastTick) line += " --ticks " + std::to_string(run.Ticks);
  const TScenario defaults;
  for (const TScenarioParameter& p : ScenarioParameters) {
    const std::string value = ScenarioValueText(run.Scenario, p.Name);
    if (value != ScenarioValueText(defaults, p.Name)) line += std::string(" --set ") + p.Name + "=" + value;
  }
  return line + " --picture " + ShellWord(picture) + " --at " + std::to_string(tick);
}
