/*
 * Turns text into scenario parameters and back, from TOML files and from sweeps of the form
 * NAME=VALUES. Both sources hand a parameter's text to SetScenarioParameter, which checks it and
 * stores it, so a value obeys the same rules wherever it came from. The spacing also depends on
 * the ticks and the train length of the run, which the setter does not know, so ScenarioFitsRun
 * checks it once the whole scenario is set. Functions that can refuse input return false and put
 * the reason in the caller's error string.
 */
#include "analysis/scenario.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <sstream>

#include <toml++/toml.h>

#include "kinematics/profiles.h"
#include "sim/units.h"

// The rows drive the name look-up, the lists of names in messages and the order in which a file is
// written. The range column is text for messages; the limits themselves are in
// SetScenarioParameter. A new row also needs its field in WholeOf or DecimalOf, to match its
// whole-number flag, because the setter dereferences what they return.
const std::vector<TScenarioParameter> ScenarioParameters = {
    {"spacing_px", true, "18", "whole, within the range of the run (6 to 53 for a whole run with trains of 10)",
     "pixels between queued vehicles: vehicle k starts at -spacing x k and enters at tick spacing x k; the inflow "
     "is 3600 / (spacing x 0.0556) veh/h"},
    {"vehicles", true, "1000", "1 to 1000, with the spacing's range of the run",
     "vehicles per lane: the queue is vehicles 1 to this many, cut into trains as the whole queue is"},
    {"slow_mps", false, "3.5", "0.02 to 6 in steps of 0.02",
     "the speed lane 2 slows every vehicle to, m/s; its slow-down loses Round((8 - slow) x 100) hundredths and the "
     "rise to line speed starts from it"},
    {"close_m", false, "4.5", "0 to 16.5 in steps of 0.5",
     "lane 1: metres each seat behind the leader closes up by, and re-opens by when its train splits"},
    {"reopen_m", false, "4.5", "0 to 16.5 in steps of 0.5", "lane 2: metres each seat re-opens by when its train splits"},
};

namespace {

// A decimal read as strtold reads it in the C locale, whatever the program's locale: digits,
// at most one '.', a '+' allowed first; nothing else (no exponent, no hex, no spaces).
std::optional<long double> PlainDecimal(const std::string& text) {
  // A minus sign is not skipped here, so the loop below refuses it and no negative value gets
  // through.
  size_t at = text.size() > 0 && text[0] == '+' ? 1 : 0;
  bool digits = false, point = false;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digits = true;
    } else if (text[i] == '.' && !point) {
      // A second point falls to the refusal below, so "1.2.3" is not read as 1.2.
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // Refuses "", "+" and "."; forms such as ".5" and "5." have a digit and pass.
  if (!digits) return std::nullopt;
  // Created at the first call and kept for the life of the process. Without it a program locale
  // with a decimal comma would stop the reading at the point.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtold_l(text.c_str() + at, nullptr, c);
}

// The limit of 18 digits keeps the sum below 10^18, well inside int64_t, so the loop needs no
// overflow test. Leading zeros count towards the 18.
std::optional<int64_t> PlainWhole(const std::string& text, int64_t lo, int64_t hi) {
  const size_t at = text.size() > 0 && text[0] == '+' ? 1 : 0;
  if (text.size() == at || text.size() - at > 18) return std::nullopt;
  int64_t value = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

// Whether `value` is a whole number of `step`s from lo to hi; `steps` is what the step is in
// hundredths (the values are checked in hundredths, where every allowed value is whole).
bool InSteps(long double value, int32_t loHundredths, int32_t hiHundredths, int32_t stepHundredths) {
  // 3.5 becomes 350 and passes for steps of 2, while 0.035 becomes 3.5 hundredths and is refused.
  // The tolerance is there because a decimal such as 0.02 has no exact binary form and its product
  // may miss the whole number slightly.
  const long double hundredths = value * 100.0L;
  const long double whole = std::nearbyint(hundredths);
  if (std::fabs(hundredths - whole) > 1e-9L) return false;
  const int64_t h = static_cast<int64_t>(whole);
  // The steps are counted from 0, not from the lower limit, which gives the same values as long as
  // that limit is itself a multiple of the step.
  return h >= loHundredths && h <= hiHundredths && h % stepHundredths == 0;
}

// The setter's upper limit for the spacing, and the value from which SpacingRangeFor searches
// downwards for the limit of a particular run.
constexpr int32_t MostSpacing = 1000;
// Lane 1's and lane 2's largest gap is 9 seats (trains of up to 10): 9 x 16.5 / 0.5 = 297
// keeps every row within the gap table's 300.
constexpr int32_t MostGapHundredths = 1650;

// The pointer leads into the scenario passed in, so it must not be kept beyond it. Null means that
// the name is not a whole-number parameter, which ScenarioValueText uses to tell the two kinds
// apart.
int32_t* WholeOf(TScenario& s, const std::string& name) {
  return name == "spacing_px" ? &s.SpacingPx : name == "vehicles" ? &s.Vehicles : nullptr;
}

// The counterpart of WholeOf for the decimal fields, with null for other names.
long double* DecimalOf(TScenario& s, const std::string& name) {
  return name == "slow_mps" ? &s.SlowMps : name == "close_m" ? &s.CloseM : name == "reopen_m" ? &s.ReopenM : nullptr;
}

// The result points into the constant table and stays valid; null means an unknown name.
const TScenarioParameter* ParameterNamed(const std::string& name) {
  for (const TScenarioParameter& p : ScenarioParameters)
    if (name == p.Name) return &p;
  return nullptr;
}

std::string ParameterNames() {
  std::string names;
  for (const TScenarioParameter& p : ScenarioParameters) names += (names.empty() ? "" : ", ") + std::string(p.Name);
  return names;
}

}  // namespace

// The field is written after the checks have passed, so a refused value leaves the scenario as it
// was.
bool SetScenarioParameter(TScenario& scenario, const std::string& name, const std::string& text, std::string& error) {
  const TScenarioParameter* p = ParameterNamed(name);
  if (p == nullptr) {
    error = "unknown scenario parameter '" + name + "'; the parameters are " + ParameterNames();
    return false;
  }
  const std::string must = std::string(p->Name) + " must be " + (p->Whole ? "a whole number" : "a decimal") + ", " +
                           p->Range + ", not '" + text + "'";
  if (p->Whole) {
    const bool spacing = name == "spacing_px";
    const int32_t most = spacing ? MostSpacing : VehicleCount;
    // For the spacing this is a coarse limit; a value that passes can still lie outside the range
    // of the run.
    const auto v = PlainWhole(text, 1, most);
    if (!v) {
      error = std::string(p->Name) + " must be a whole number from 1 to " + std::to_string(most) +
              (spacing ? " (and within the range of the run)" : "") + ", not '" + text + "'";
      return false;
    }
    *WholeOf(scenario, name) = static_cast<int32_t>(*v);
    return true;
  }
  // A slow speed of 6 loses 200 hundredths, half of which is just the ramp's 100 steps, so 600 is
  // the upper limit. 3.5 loses 450 and gives 225, but 3.51 would lose 449, whose half is not
  // whole.
  const auto v = PlainDecimal(text);
  // The slow-down holds its deceleration for a whole number of steps from the end of its first
  // ramp: Round((8 - slow) x 100) / 2 must be whole and at least the ramp's 100 steps.
  const bool ok = v && (name == "slow_mps" ? InSteps(*v, 2, 600, 2) : InSteps(*v, 0, MostGapHundredths, 50));
  if (!ok) {
    error = must;
    return false;
  }
  *DecimalOf(scenario, name) = *v;
  return true;
}

// Works on a copy because the field look-ups take a scenario they may change. An unknown name
// gives an empty text.
std::string ScenarioValueText(const TScenario& scenario, const std::string& name) {
  TScenario copy = scenario;
  if (const int32_t* whole = WholeOf(copy, name)) return std::to_string(*whole);
  const long double* value = DecimalOf(copy, name);
  if (value == nullptr) return "";
  // The fewest decimals that read back to the same bits.
  char text[64];
  // The comparison uses PlainDecimal, the same reading the setter uses, so setting the returned
  // text again restores the exact value. 3.5 is found at one place, 0.02 at two.
  for (int places = 1; places <= 30; ++places) {
    std::snprintf(text, sizeof text, "%.*Lf", places, *value);
    std::string s = text;
    if (PlainDecimal(s) == *value) {
      while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
      return s;
    }
  }
  // When no length reads back to the same bits, the text with 30 places is what remains.
  return text;
}

// The least spacing keeps the last train queued to the end. With 5000 ticks, 1000 vehicles and
// trains of 10, that train starts at vehicle 991 at the latest, and 5000 / 991 + 1 = 6. At spacing
// 6 it would enter at tick 5946, after the end, but at 5 already at tick 4955.
TSpacingRange SpacingRangeFor(const TScenario& scenario, int32_t ticks, int32_t longest) {
  TSpacingRange range{1, MostSpacing};
  // The last train starts at vehicle vehicles - longest + 1 at the latest (at vehicle 1 in a
  // fleet shorter than a train): it is still queued at the last tick when it enters later,
  // spacing x its number > ticks.
  range.Least = ticks / std::max(1, scenario.Vehicles - longest + 1) + 1;
  // Lane 2 starts a train once its last vehicle's slow-down is over, `wait` ticks after its
  // entry; its leader entered (longest - 1) x spacing ticks earlier and reads the slow-down table
  // at the step of all those ticks, which must be within the table.
  const int32_t slowEnd = ManoeuvreRampSteps + SlowHoldEnd(scenario.SlowMps, ManoeuvreMaxAccel);
  // Finds the smallest number of ticks that goes strictly beyond the end of the slow-down; merely
  // reaching the end is not enough.
  int32_t wait = 1;
  while (!(static_cast<long double>(wait) * StepsPerTick > static_cast<long double>(slowEnd))) ++wait;
  // With trains of 10 at spacing 18, the leader is 9 x 18 = 162 ticks ahead, so its table step is
  // that of 162 + wait ticks. The count never falls as the spacing grows, so the first spacing
  // that passes on the way down is the largest.
  auto covered = [&](int32_t spacing) {
    const int32_t count = (longest - 1) * spacing + wait;
    return std::llrint(static_cast<long double>(count) * StepsPerTick) <= SlowProfileLastStep;
  };
  while (range.Most > 1 && !covered(range.Most)) --range.Most;
  // Least may be greater than Most, which means that no spacing fits; a caller has to expect that.
  return range;
}

// The range depends on the fleet and the slow speed as well as on the run, so this belongs after
// the last parameter is set. Changing either of them later can make a fitting spacing unfit.
bool ScenarioFitsRun(const TScenario& scenario, int32_t ticks, int32_t longest, std::string& error) {
  const TSpacingRange range = SpacingRangeFor(scenario, ticks, longest);
  if (scenario.SpacingPx >= range.Least && scenario.SpacingPx <= range.Most) return true;
  // A smaller fleet raises the least spacing, possibly beyond the largest: then no spacing fits.
  const std::string fleet =
      scenario.Vehicles == VehicleCount ? "" : " and " + std::to_string(scenario.Vehicles) + " vehicles";
  const std::string conditions = std::to_string(ticks) + " ticks with trains of up to " + std::to_string(longest) +
                                 " at slow_mps " + ScenarioValueText(scenario, "slow_mps") + fleet;
  const std::string why = "below it the last train enters the track, above it lane 2's slow-down table ends "
                          "before a train starts";
  // An empty range gets its own message, since telling the user to stay between a larger and a
  // smaller number would not help.
  if (range.Least > range.Most)
    error = "no spacing_px fits " + conditions + ": the last train enters the track below " +
            std::to_string(range.Least) + " and lane 2's slow-down table ends before a train starts above " +
            std::to_string(range.Most) + " (fewer ticks or more vehicles make room)";
  else
    error = "spacing_px " + std::to_string(scenario.SpacingPx) + " is outside " + std::to_string(range.Least) +
            " to " + std::to_string(range.Most) + ", the range for " + conditions + " (" + why + ")";
  return false;
}

// One vehicle enters per lane every SpacingPx ticks: 18 ticks of about 0.0556 s are close to one
// second, hence about 3600 vehicles per hour. The spacing must not be 0, which the setter ensures
// with its lower limit of 1.
long double InflowOf(const TScenario& scenario) {
  return 3600.0L / (static_cast<long double>(scenario.SpacingPx) * SecondsPerTick);
}

namespace {

// Reads one scenario file: toml++ finds the keys and where their values are; each number is
// then read from its own text in the file, so that a decimal has the bits its text gives
// (never those of the double toml++ made of it).
class TFileReader {
 public:
  TFileReader(const std::string& path, std::string& error) : Path_(path), Error_(error) {}

  // Values are stored as the keys are visited, so a failure can leave some of them already
  // changed; the results are to be used when this returns true. Keys the file does not give keep
  // the values the caller passed in.
  bool Read(TScenario& scenario, TScenarioRun& run) {
    std::ifstream in(Path_, std::ios::binary);
    if (!in) return Fail(0, "", "cannot be read");
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // Splits at newlines alone, so that the index matches the line numbers of the parser. A
    // carriage return stays at the end of its line, where it simply ends a number.
    for (size_t at = 0; at <= text.size();) {
      const size_t end = text.find('\n', at);
      Lines_.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    toml::table table;
    // The parser reports bad syntax by an exception; it is turned into the same kind of message as
    // the other failures here.
    try {
      table = toml::parse(text, Path_);
    } catch (const toml::parse_error& e) {
      return Fail(static_cast<int32_t>(e.source().begin.line), "", "not a scenario file (TOML): " +
                                                                        std::string(e.description()));
    }
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      if (name == "run") {
        if (!node.is_table()) return Fail(Line(node), name, "must be a table [run]");
        if (!ReadRun(*node.as_table(), run)) return false;
        continue;
      }
      const TScenarioParameter* p = ParameterNamed(name);
      if (p == nullptr) return Fail(Line(node), name, "unknown; the keys are " + ParameterNames() + " and [run]");
      // A decimal parameter may be written as an integer, as in slow_mps = 4, but a whole-number
      // parameter may not be written as 18.0.
      if (!node.is_integer() && (p->Whole || !node.is_floating_point()))
        return Fail(Line(node), name, std::string("must be ") + (p->Whole ? "a whole number" : "a number"));
      // A separate string, because Fail puts the path, the line and the key in front of the
      // setter's message when it builds the final one.
      std::string error;
      if (!SetScenarioParameter(scenario, name, NumberText(node), error)) return Fail(Line(node), name, error);
    }
    return true;
  }

 private:
  static int32_t Line(const toml::node& node) { return static_cast<int32_t>(node.source().begin.line); }

  // The text of the number that starts where toml++ found it, without TOML's underscores.
  std::string NumberText(const toml::node& node) const {
    const auto& begin = node.source().begin;
    // The empty text is refused by the number readers, so a node without a position in the file
    // ends as an ordinary error.
    if (begin.line < 1 || begin.line > Lines_.size()) return "";
    const std::string& line = Lines_[begin.line - 1];
    std::string text;
    // Columns count from 1, string indices from 0.
    for (size_t i = begin.column - 1; i < line.size(); ++i) {
      const char c = line[i];
      // Letters are taken in although no accepted number has them: 0x1F and 1e3 then reach the
      // readers whole and are refused, instead of being cut to 0 and 1. Underscores are dropped,
      // so 1_000 becomes 1000.
      const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
      if (!part) break;
      if (c != '_') text += c;
    }
    return text;
  }

  // The node's type is tested first, so a quoted number is refused. The value is written on
  // success alone, and the upper limit must fit in int32_t for the cast.
  bool Whole(const toml::node& node, const std::string& key, int64_t lo, int64_t hi, int32_t& value) {
    const auto v = node.is_integer() ? PlainWhole(NumberText(node), lo, hi) : std::nullopt;
    if (!v)
      return Fail(Line(node), key, "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    value = static_cast<int32_t>(*v);
    return true;
  }

  // Sets the fields whose keys are present and leaves the rest alone, which lets a caller tell a
  // value that was given from one that was not.
  bool ReadRun(const toml::table& table, TScenarioRun& run) {
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      const std::string where = "run." + name;
      int32_t value = 0;
      if (name == "length") {
        if (!Whole(node, where, 1, MaxTrainLength, value)) return false;
        run.Length = value;
      } else if (name == "ticks") {
        if (!Whole(node, where, 1, LastTick, value)) return false;
        run.Ticks = value;
      } else if (name == "seed") {
        // A seed may exceed TOML's integers: it is also taken as a string of digits.
        const std::string digits = node.is_string() ? node.value_or(std::string()) : NumberText(node);
        // The type test keeps out decimals and other kinds of node. SeedOf takes digits alone, so
        // a sign is refused both in a number and in a string.
        const auto seed = node.is_integer() || node.is_string() ? SeedOf(digits) : std::nullopt;
        if (!seed) return Fail(Line(node), where, "must be a whole number from 0 to 18446744073709551615");
        run.Seed = *seed;
      } else if (name == "lengths" || name == "detectors") {
        // Both lists have the same form and differ in their largest element and in the limit on
        // their size.
        const bool lengths = name == "lengths";
        const int64_t most = lengths ? MaxTrainLength : static_cast<int64_t>(TrackEndMetres);
        std::vector<int32_t> list;
        if (!node.is_array()) return Fail(Line(node), where, "must be a list of whole numbers");
        for (const toml::node& element : *node.as_array()) {
          if (!Whole(element, where, 1, most, value)) return false;
          // As repeats are refused, the list of lengths cannot grow beyond MaxTrainLength entries;
          // that is why the size test below concerns the detectors.
          for (int32_t seen : list)
            if (seen == value) return Fail(Line(element), where, std::to_string(value) + " is given more than once");
          list.push_back(value);
        }
        if (list.empty() || (!lengths && list.size() > static_cast<size_t>(MaxDetectors)))
          return Fail(Line(node), where, lengths ? "must name a length" : "must name 1 to 32 detectors");
        // The file may give any order, but a run takes its detectors in ascending order.
        std::sort(list.begin(), list.end());
        (lengths ? run.Lengths : run.Detectors) = list;
      } else if (name == "set_length2") {
        if (!node.is_array()) return Fail(Line(node), where, "must be a list of {tick = T, length = N}");
        // The changes keep the order of the file. TRunRecorder::Run sorts those it is given stably
        // by tick, so of two changes at the same tick the later one in the list takes effect.
        std::vector<TLengthChange> changes;
        for (const toml::node& element : *node.as_array()) {
          const toml::table* change = element.as_table();
          // Exactly two keys, with both names present, leaves no room for a misspelt or extra one.
          if (change == nullptr || change->size() != 2 || !change->contains("tick") || !change->contains("length"))
            return Fail(Line(element), where, "must be a list of {tick = T, length = N}");
          TLengthChange c{};
          if (!Whole(*change->get("tick"), where + ".tick", 1, LastTick, c.Tick) ||
              !Whole(*change->get("length"), where + ".length", 1, MaxTrainLength, c.Length))
            return false;
          changes.push_back(c);
        }
        // An empty list is accepted here, unlike for lengths and detectors, and means no changes.
        run.LengthChanges = changes;
      } else {
        return Fail(Line(node), where, "unknown; [run] takes length, lengths, ticks, seed, detectors, set_length2");
      }
    }
    return true;
  }

  // The largest 64-bit value has 20 digits, so a longer text is refused at once.
  static std::optional<uint64_t> SeedOf(const std::string& text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      // Tested before multiplying, because unsigned arithmetic would wrap silently. After
      // 1844674407370955161 a final 5 passes and gives the largest value, while a final 6 lowers
      // the limit to 1844674407370955160 and is refused.
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    return value;
  }

  bool Fail(int32_t line, const std::string& key, const std::string& what) {
    Error_ = Path_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + (key.empty() ? "" : "key '" + key + "': ") +
             what;
    return false;
  }

  // The path and the error string belong to the caller and must outlive the reader, which here
  // lives for a single call.
  const std::string& Path_;
  std::string& Error_;
  // Filled before parsing, because NumberText goes back to the original text of a value.
  std::vector<std::string> Lines_;
};

}  // namespace

bool ReadScenarioFile(const std::string& path, TScenario& scenario, TScenarioRun& run, std::string& error) {
  return TFileReader(path, error).Read(scenario, run);
}

// The counterpart of ReadScenarioFile: the parameters are all written, also those at their
// defaults, but the keys of the run just when they are set.
std::string ScenarioFileText(const TScenario& scenario, const TScenarioRun& run) {
  std::string text = "# A traincmp-cli scenario: its parameters, then the run under [run].\n";
  for (const TScenarioParameter& p : ScenarioParameters) {
    std::string value = ScenarioValueText(scenario, p.Name);
    if (!p.Whole && value.find('.') == std::string::npos) value += ".0";
    text += std::string(p.Name) + " = " + value + "\n";
  }
  text += "\n[run]\n";
  auto list = [](const std::vector<int32_t>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
    return out + "]";
  };
  if (run.Length) text += "length = " + std::to_string(*run.Length) + "\n";
  if (run.Lengths) text += "lengths = " + list(*run.Lengths) + "\n";
  if (run.Ticks) text += "ticks = " + std::to_string(*run.Ticks) + "\n";
  if (run.Seed) {
    // TOML's integers stop at 2^63 - 1; a larger seed is written as a string of its digits.
    const std::string digits = std::to_string(*run.Seed);
    text += "seed = " + (*run.Seed > static_cast<uint64_t>(INT64_MAX) ? "\"" + digits + "\"" : digits) + "\n";
  }
  if (run.Detectors) text += "detectors = " + list(*run.Detectors) + "\n";
  if (run.LengthChanges) {
    text += "set_length2 = [";
    for (size_t i = 0; i < run.LengthChanges->size(); ++i)
      text += std::string(i ? ", " : "") + "{tick = " + std::to_string((*run.LengthChanges)[i].Tick) +
              ", length = " + std::to_string((*run.LengthChanges)[i].Length) + "}";
    text += "]\n";
  }
  return text;
}

namespace {

// A plain decimal's digits as a whole number of 10^-places: "3.25" at 3 places is 3250.
std::optional<int64_t> Scaled(const std::string& text, int32_t places) {
  // Used as a check alone. Past it the text has at least one digit and at most one point, which
  // the steps below rely on.
  if (!PlainDecimal(text)) return std::nullopt;
  const size_t point = text.find('.');
  std::string digits = text.substr(text[0] == '+' ? 1 : 0);
  int32_t given = 0;
  if (point != std::string::npos) {
    given = static_cast<int32_t>(text.size() - point - 1);
    digits.erase(digits.find('.'), 1);
  }
  // At most 17 digits keep a value below 10^17, so that adding a step to it in SweepTexts cannot
  // overflow either.
  if (given > places || digits.size() + static_cast<size_t>(places - given) > 17) return std::nullopt;
  digits += std::string(static_cast<size_t>(places - given), '0');
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// "3.25" has 2 places, "4" and "4." have none.
int32_t PlacesOf(const std::string& text) {
  const size_t point = text.find('.');
  return point == std::string::npos ? 0 : static_cast<int32_t>(text.size() - point - 1);
}

std::string Unscaled(int64_t value, int32_t places) {
  std::string digits = std::to_string(value);
  if (places == 0) return digits;
  // Leading zeros make room for a digit before the point: 5 at 2 places becomes 005 and then 0.05.
  if (digits.size() <= static_cast<size_t>(places)) digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<size_t>(places), ".");
  return digits;
}

// The values of one sweep as texts.
bool SweepTexts(const std::string& values, std::vector<std::string>& texts) {
  // Without a colon the values are a list and keep their own spelling. The loop also visits the
  // empty piece after a trailing comma, so "1," is refused rather than read as one value.
  if (values.find(':') == std::string::npos) {
    size_t at = 0;
    for (size_t end; at <= values.size(); at = end + 1) {
      end = values.find(',', at);
      if (end == std::string::npos) end = values.size();
      texts.push_back(values.substr(at, end - at));
      if (!PlainDecimal(texts.back())) return false;
    }
    return true;
  }
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t end; at <= values.size(); at = end + 1) {
    end = values.find(':', at);
    if (end == std::string::npos) end = values.size();
    parts.push_back(values.substr(at, end - at));
  }
  // The step may be left out: 2:5 means 2, 3, 4 and 5.
  if (parts.size() == 2) parts.push_back("1");
  if (parts.size() != 3) return false;
  // The range is counted in whole units of the finest place given, so no rounding error builds up.
  // 3:4:0.25 runs from 300 to 400 by 25 and yields 3.00, 3.25, 3.50, 3.75 and 4.00.
  int32_t places = 0;
  for (const std::string& p : parts) places = std::max(places, PlacesOf(p));
  const auto a = Scaled(parts[0], places), b = Scaled(parts[1], places), step = Scaled(parts[2], places);
  // The range has one value more than this quotient, hence the test for equality too. It comes
  // before the loop, so a tiny step cannot fill the memory first.
  if (!a || !b || !step || *step <= 0 || *a > *b || (*b - *a) / *step >= static_cast<int64_t>(MaxGridPoints))
    return false;
  // The upper end is included when a step lands on it: 1:10:4 gives 1, 5 and 9.
  for (int64_t v = *a; v <= *b; v += *step) texts.push_back(Unscaled(v, places));
  return true;
}

}  // namespace

// Builds all combinations, starting from the base alone and multiplying the grid by each sweep in
// turn. Sweeps of 3 and 4 values give 12 points, with the last sweep varying fastest; without
// sweeps the base is the one point. After a failure the grid is not to be used.
bool ScenarioGrid(const TScenario& base, const std::vector<std::string>& sweeps, std::vector<TScenario>& grid,
                  std::string& error) {
  grid.assign(1, base);
  std::vector<std::string> swept;
  for (const std::string& sweep : sweeps) {
    const size_t eq = sweep.find('=');
    const std::string name = sweep.substr(0, eq);
    std::vector<std::string> texts;
    if (eq == std::string::npos || !SweepTexts(sweep.substr(eq + 1), texts)) {
      error = "a sweep is NAME=A:B[:STEP] or NAME=V1,V2,... with decimal values, A <= B and STEP > 0, not '" + sweep +
              "'";
      return false;
    }
    if (std::find(swept.begin(), swept.end(), name) != swept.end()) {
      error = name + " is swept more than once";
      return false;
    }
    swept.push_back(name);
    // Checked before the new points are made, so the limit also bounds the work.
    if (grid.size() * texts.size() > MaxGridPoints) {
      error = "the sweeps make a grid of more than " + std::to_string(MaxGridPoints) + " points";
      return false;
    }
    std::vector<TScenario> next;
    for (const TScenario& point : grid)
      for (const std::string& text : texts) {
        TScenario s = point;
        // Unknown names and values out of range are found here. Whether a point's spacing fits the
        // run is not tested, since the run is not known.
        if (!SetScenarioParameter(s, name, text, error)) return false;
        next.push_back(s);
      }
    grid = next;
  }
  return true;
}
