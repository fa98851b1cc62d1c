#include "frontend/checks.h"

#include <algorithm>

#include "analysis/drawing.h"
#include "frontend/values.h"
#include "sim/units.h"

namespace {

std::string Dashed(const TOptionSpec& option) { return std::string("--") + option.Name; }

// What a number must be, as its message says it: "a whole number of ticks from 1 to 5000".
std::string MustBe(const TOptionSpec& option, const std::string& high) {
  if (option.Kind == TKind::Lane) return RangeText(option);
  const std::string noun = option.Kind == TKind::Tick ? std::string("a tick")
                                                      : std::string("a whole number") +
                                                            (option.Unit ? std::string(" of ") + option.Unit : "");
  return noun + " from " + RangeText(option, high);
}

// Whether one of the options that `option` needs is given: the words of its Needs that
// start with "--" name them.
bool NeedsMet(const TOptionSpec& option, const TArguments& arguments) {
  if (!option.Needs) return true;
  for (const std::string& word : Split(option.Needs, ' '))
    if (word.rfind("--", 0) == 0 && arguments.Has(word.c_str() + 2)) return true;
  return false;
}

// What is wrong with one value of `option`, as its message goes on after the option's name;
// empty when the value is sound. `hi` is its upper limit, which messages write as `high`.
std::string Problem(const TOptionSpec& option, const std::string& text, int64_t hi, const std::string& high) {
  const std::string given = ", not " + Quoted(text);
  switch (option.Kind) {
    case TKind::Whole:
    case TKind::Lane:
    case TKind::Tick: return WholeNumber(text, option.Lo, hi) ? "" : " must be " + MustBe(option, high) + given;
    case TKind::Seed: return Seed(text) ? "" : " must be " + MustBe(option, high) + given;
    case TKind::WholeList:
      return WholeList(text, option.Lo, hi)
                 ? ""
                 : std::string(" takes ") + option.Unit + " " + RangeText(option, high) +
                       " as A:B, A:B:STEP or N1,N2,..., each once" + given;
    case TKind::WholeRange:
      return RangeOf(text, option.Lo, hi) ? "" : " takes A:B with " + RangeText(option, high) + given;
    case TKind::DecimalRange:
      return DecimalRange(text, high) ? "" : " takes A:B with " + RangeText(option, high) + given;
    case TKind::Figure:
      return FigureFormatOf(text) ? "" : std::string(" writes ") + FigureExtensions + " files (by the extension)" + given;
    case TKind::Video:
      return VideoFormatOf(text) ? "" : std::string(" writes ") + VideoExtensions + " files (by the extension)" + given;
    default: return "";
  }
}

// Every value of `option` given: each sound, a repeatable number each once and at most as
// often as it may be.
TOutcome CheckGiven(const TOptionSpec& option, const TArguments& arguments, int32_t lastTick, const char* command) {
  int64_t hi = option.Hi;
  std::string high = HighText(option);
  if (option.Hi == ThroughTheRun) {
    hi = lastTick;
    high = option.Kind == TKind::DecimalRange ? ShortDecimal(lastTick * SecondsPerTick)
                                              : "the last tick " + std::to_string(lastTick);
  }
  std::vector<int64_t> seen;
  for (const std::string& text : arguments.Values(option.Name)) {
    if (const std::string problem = Problem(option, text, hi, high); !problem.empty())
      return UsageError(Dashed(option) + problem, command);
    if (!option.Repeatable || option.Kind != TKind::Whole) continue;
    const int64_t n = *WholeNumber(text, option.Lo, hi);
    if (std::find(seen.begin(), seen.end(), n) != seen.end())
      return UsageError(Dashed(option) + " " + text + " is given more than once", command);
    seen.push_back(n);
  }
  if (option.MostGiven > 0 && seen.size() > static_cast<size_t>(option.MostGiven))
    return UsageError("at most " + std::to_string(option.MostGiven) + " " + option.Name + "s can be given", command);
  return std::nullopt;
}

}  // namespace

TOutcome Parse(const TCommandSpec& spec, const std::vector<std::string>& arguments, TArguments& parsed) {
  std::string error;
  if (ParseArguments(spec, arguments, parsed, error)) return std::nullopt;
  return UsageError(error, spec.Name);
}

TOutcome CanDraw() {
  if (Drawing != nullptr) return std::nullopt;
  return Failure("this program cannot draw; pictures, diagrams and videos are made by traincmp-cli-draw");
}

TOutcome CheckNeeds(const TCommandSpec& spec, const TArguments& arguments, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const TOptionSpec& option = *OptionOf(spec, name);
    if (arguments.Has(name) && !NeedsMet(option, arguments))
      return UsageError(Dashed(option) + " needs " + option.Needs, spec.Name);
  }
  return std::nullopt;
}

TOutcome CheckOptions(const TCommandSpec& spec, const TArguments& arguments, std::initializer_list<const char*> names,
                      int32_t lastTick) {
  for (const char* name : names) {
    const TOptionSpec& option = *OptionOf(spec, name);
    if (!arguments.Has(name)) {
      if (option.Required)
        return UsageError(Dashed(option) + " " + option.Value + " is required (" + RangeText(option) + ")", spec.Name);
      continue;
    }
    if (TOutcome failure = CheckNeeds(spec, arguments, {name})) return failure;
    if (TOutcome failure = CheckGiven(option, arguments, lastTick, spec.Name)) return failure;
  }
  return std::nullopt;
}

std::optional<std::string> PathOf(const TArguments& arguments, const char* option) {
  return arguments.Has(option) ? std::optional<std::string>(arguments.Value(option)) : std::nullopt;
}

int32_t WholeOf(const TArguments& arguments, const char* name, int32_t otherwise) {
  if (!arguments.Has(name)) return otherwise;
  return static_cast<int32_t>(*WholeNumber(arguments.Value(name), 0, INT32_MAX));
}

std::vector<int32_t> WholesOf(const TArguments& arguments, const char* name) {
  std::vector<int32_t> numbers;
  for (const std::string& value : arguments.Values(name)) {
    const std::vector<int32_t> listed = WholeList(value, 0, INT32_MAX).value_or(std::vector<int32_t>{});
    numbers.insert(numbers.end(), listed.begin(), listed.end());
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::pair<int32_t, int32_t> WholeRangeOf(const TArguments& arguments, const char* name) {
  return *RangeOf(arguments.Value(name), 0, INT32_MAX);
}

std::pair<double, double> DecimalRangeOf(const TArguments& arguments, const char* name) {
  const std::vector<std::string> parts = Split(arguments.Value(name), ':');
  return {*Decimal(parts[0]), *Decimal(parts[1])};
}

TOutcome LengthChangesOf(const TArguments& arguments, int32_t lastTick, const char* command,
                         std::vector<TLengthChange>& changes) {
  changes.clear();
  for (const std::string& change : arguments.Values("set-length2")) {
    const std::vector<std::string> parts = Split(change, ':');
    const auto t = parts.size() == 2 ? WholeNumber(parts[0], 1, lastTick) : std::nullopt;
    const auto m = parts.size() == 2 ? WholeNumber(parts[1], 1, MaxTrainLength) : std::nullopt;
    if (!t || !m)
      return UsageError("--set-length2 takes TICK:LENGTH with TICK 1 to the last tick " + std::to_string(lastTick) +
                            " and LENGTH 1 to 10, not " + Quoted(change),
                        command);
    changes.push_back({static_cast<int32_t>(*t), static_cast<int32_t>(*m)});
  }
  // Applied, and reported, in tick order; changes for one tick keep the order given.
  std::stable_sort(changes.begin(), changes.end(),
                   [](const TLengthChange& x, const TLengthChange& y) { return x.Tick < y.Tick; });
  return std::nullopt;
}
