// The scenario parameters: their table, each set from its text and written back, the spacing
// a run allows, and the quoting of the messages about them.
#include "analysis/scenario.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <locale.h>

#include "analysis/decimal.h"
#include "analysis/energy.h"
#include "kinematics/profiles.h"
#include "sim/units.h"

// The largest spacing of any run, and the largest a seat closes up or re-opens by in hundredths
// of a metre: lane 1's and lane 2's largest gap is 9 seats (trains of up to 10), 9 x 16.5 / 0.5
// = 297 keeps every row within the gap table's 300.
constexpr int32_t MostSpacing = 1000;
// Lane 1's and lane 2's largest gap is 9 seats (trains of up to 10): 9 x 16.5 / 0.5 = 297
// keeps every row within the gap table's 300.
constexpr int32_t MostGapHundredths = 1650;

const std::vector<TScenarioParameter> ScenarioParameters = {
    {"spacing_px", &TScenario::SpacingPx, nullptr, 0, 1, MostSpacing, 1, "within the range of the run",
     "pixels between queued vehicles: vehicle k starts at -spacing x k and enters at tick spacing x k; the inflow "
     "is 3600 / (spacing x 0.0556) veh/h"},
    {"vehicles", &TScenario::Vehicles, nullptr, 0, 1, VehicleCount, 1, "with the spacing's range of the run",
     "vehicles per lane: the queue is vehicles 1 to this many, cut into trains as the whole queue is"},
    // The slow-down holds its deceleration for a whole number of steps from the end of its first
    // ramp: Round((8 - slow) x 100) / 2 must be whole and at least the ramp's 100 steps.
    {"slow_mps", nullptr, &TScenario::SlowMps, 2, 2, 600, 2, nullptr,
     "the speed lane 2 slows every vehicle to, m/s; its slow-down loses Round((8 - slow) x 100) hundredths and the "
     "rise to line speed starts from it"},
    {"close_m", nullptr, &TScenario::CloseM, 2, 0, MostGapHundredths, 50, nullptr,
     "lane 1: metres each seat behind the leader closes up by, and re-opens by when its train splits"},
    {"reopen_m", nullptr, &TScenario::ReopenM, 2, 0, MostGapHundredths, 50, nullptr,
     "lane 2: metres each seat re-opens by when its train splits"},
    {"mass_kg", nullptr, &TScenario::MassKg, 1, 10, 1000000, 1, nullptr,
     "energy measure: the vehicle's mass with its load, kg (m in F = m a + m g c_r + 1/2 rho CdA (1 - r) v^2)",
     true},
    {"drag_area_m2", nullptr, &TScenario::DragAreaM2, 3, 0, 20000, 1, nullptr,
     "energy measure: the drag coefficient times the frontal area, m^2 (CdA)",
     true},
    {"rolling_coeff", nullptr, &TScenario::RollingCoeff, 4, 0, 1000, 1, nullptr,
     "energy measure: the coefficient of rolling resistance (c_r)",
     true},
    {"air_density", nullptr, &TScenario::AirDensity, 3, 0, 2000, 1, nullptr,
     "energy measure: the density of the air, kg/m^3 (rho)",
     true},
    {"drive_eff", nullptr, &TScenario::DriveEff, 3, 1, 1000, 1, nullptr,
     "energy measure: the share of the energy drawn from the supply that reaches the wheels (a tick's energy is P x "
     "0.0556 s / drive_eff where its power P >= 0)",
     true},
    {"regen_eff", nullptr, &TScenario::RegenEff, 3, 0, 1000, 1, nullptr,
     "energy measure: the share of the braking energy returned to the supply (P x 0.0556 s x regen_eff where P < 0; 0: "
     "none)",
     true},
    {"drafting", &TScenario::Drafting, nullptr, 0, 0, 1, 1, nullptr,
     "energy measure: 1 reads the drafting tables drafting_ahead and drafting_behind (arrays of [gap_m, share] in a "
     "scenario file), 0 lets no vehicle draft (r = 0)",
     true},
};

std::string ScenarioParameterNames() {
  std::string names;
  for (const TScenarioParameter& p : ScenarioParameters) names += (names.empty() ? "" : ", ") + std::string(p.Name);
  return names;
}

// The result points into the constant table and stays valid; null means an unknown name.
const TScenarioParameter* ParameterNamed(const std::string& name) {
  for (const TScenarioParameter& p : ScenarioParameters)
    if (name == p.Name) return &p;
  return nullptr;
}

std::string ParameterRangeText(const TScenarioParameter& p) {
  // The spacing's own range is wider than any run's: the help gives that of a whole run with
  // trains of 10 at the defaults.
  if (p.WholeField == &TScenario::SpacingPx) {
    const TSpacingRange r = SpacingRangeFor(TScenario(), LastTick, MaxTrainLength);
    return "whole, " + std::string(p.RunBound) + " (" + std::to_string(r.Least) + " to " + std::to_string(r.Most) +
           " for a whole run with trains of " + std::to_string(MaxTrainLength) + ")";
  }
  // Two values are "A or B".
  if (p.Lo + p.Step == p.Hi) return ShortUnscaled(p.Lo, p.Places) + " or " + ShortUnscaled(p.Hi, p.Places);
  std::string text = ShortUnscaled(p.Lo, p.Places) + " to " + ShortUnscaled(p.Hi, p.Places);
  if (p.Step != 1 || p.Places != 0) text += " in steps of " + ShortUnscaled(p.Step, p.Places);
  if (p.RunBound) text += ", " + std::string(p.RunBound);
  return text;
}

std::string ParameterDefaultText(const TScenarioParameter& p) {
  // As the help writes a number: "1000", not the file's "1000.0".
  std::string text = ScenarioValueText(TScenario(), p.Name);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

bool SetScenarioParameter(TScenario& scenario, const std::string& name, const std::string& text, std::string& error) {
  const TScenarioParameter* p = ParameterNamed(name);
  if (p == nullptr) {
    error = "unknown scenario parameter " + QuotedText(name) + "; the parameters are " + ScenarioParameterNames();
    return false;
  }
  if (p->Whole()) {
    const auto v = PlainWhole(text, p->Lo, p->Hi);
    if (!v) {
      if (p->WholeField == &TScenario::Drafting)
        error = "drafting must be 0 (no drafting) or 1 (the drafting tables), not " + QuotedText(text);
      else
        error = std::string(p->Name) + " must be a whole number from " + std::to_string(p->Lo) + " to " +
                std::to_string(p->Hi) +
                (p->WholeField == &TScenario::SpacingPx ? " (and within the range of the run)" : "") + ", not " +
                QuotedText(text);
      return false;
    }
    scenario.*p->WholeField = static_cast<int32_t>(*v);
    return true;
  }
  const auto v = PlainDecimal(text);
  if (!v || !InSteps(text, p->Places, p->Lo, p->Hi, p->Step)) {
    error = std::string(p->Name) + " must be a decimal, " + ParameterRangeText(*p) + ", not " + QuotedText(text);
    return false;
  }
  scenario.*p->DecimalField = *v;
  return true;
}

std::string ScenarioValueText(const TScenario& scenario, const std::string& name) {
  if (name == "drafting_ahead" || name == "drafting_behind") {
    const TDraftingTable& t = name == "drafting_ahead" ? scenario.DraftingAhead : scenario.DraftingBehind;
    std::string text = "[";
    for (int32_t i = 0; i < t.Count && i < MaxDraftingPoints; ++i)
      text += std::string(i ? ", " : "") + "[" + FewestDecimals(t.Gap[i]) + ", " + FewestDecimals(t.Share[i]) + "]";
    return text + "]";
  }
  const TScenarioParameter* p = ParameterNamed(name);
  if (p == nullptr) return "";
  if (p->Whole()) return std::to_string(scenario.*p->WholeField);
  return FewestDecimals(scenario.*p->DecimalField);
}

const std::vector<std::string>& EnergyScenarioNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const TScenarioParameter& p : ScenarioParameters)
      if (p.Measure) list.push_back(p.Name);
    list.push_back("drafting_ahead");
    list.push_back("drafting_behind");
    return list;
  }();
  return names;
}

std::string EnergyScenarioWords(const TScenario& scenario) {
  std::string text;
  for (const std::string& name : EnergyScenarioNames())
    text += (text.empty() ? "" : ", ") + name + " " + ScenarioValueText(scenario, name);
  return text;
}

std::string EnergyScenarioMembers(const TScenario& scenario) {
  std::string text;
  for (const std::string& name : EnergyScenarioNames())
    text += (text.empty() ? "\"" : ", \"") + name + "\": " + ScenarioValueText(scenario, name);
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

bool ScenarioFitsRun(const TScenario& scenario, int32_t ticks, int32_t longest, std::string& error,
                     bool ticksCanChange) {
  const TSpacingRange range = SpacingRangeFor(scenario, ticks, longest);
  if (scenario.SpacingPx >= range.Least && scenario.SpacingPx <= range.Most) return true;
  // A smaller fleet raises the least spacing, possibly beyond the largest: then no spacing fits.
  auto vehicles = [](int64_t n) { return std::to_string(n) + (n == 1 ? " vehicle" : " vehicles"); };
  const std::string fleet = scenario.Vehicles == VehicleCount ? "" : " and " + vehicles(scenario.Vehicles);
  const std::string conditions = std::to_string(ticks) + " ticks with trains of up to " + std::to_string(longest) +
                                 " at slow_mps " + ScenarioValueText(scenario, "slow_mps") + fleet;
  const std::string why = "below it the last train enters the track, above it lane 2's slow-down table ends "
                          "before a train starts";
  // The least spacing is ticks / (vehicles - longest + 1) + 1: a spacing s fits from
  // ticks / s + longest vehicles on.
  auto fleetFor = [&](int32_t spacing) { return static_cast<int64_t>(ticks / std::max(1, spacing)) + longest; };
  std::vector<std::string> remedies;
  if (range.Least > range.Most) {
    if (range.Most >= 1 && fleetFor(range.Most) <= VehicleCount)
      remedies.push_back("at least " + vehicles(fleetFor(range.Most)));
    if (ticksCanChange) remedies.push_back("fewer ticks");
    if (longest > 1) remedies.push_back("shorter trains");
    std::string make;
    for (size_t i = 0; i < remedies.size(); ++i)
      make += (i == 0 ? "" : i + 1 == remedies.size() ? " or " : ", ") + remedies[i];
    error = "no spacing_px fits " + conditions + ": the last train enters the track below " +
            std::to_string(range.Least) + " and lane 2's slow-down table ends before a train starts above " +
            std::to_string(range.Most) + " (" + make + " make room)";
    return false;
  }
  error = "spacing_px " + std::to_string(scenario.SpacingPx) + " is outside " + std::to_string(range.Least) +
          " to " + std::to_string(range.Most) + ", the range for " + conditions + " (" + why + ")";
  // Below the range in a smaller fleet, more vehicles make room too.
  if (scenario.SpacingPx < range.Least && scenario.Vehicles < VehicleCount && fleetFor(scenario.SpacingPx) <= VehicleCount)
    error += ": set spacing_px within it, or vehicles to at least " + std::to_string(fleetFor(scenario.SpacingPx));
  return false;
}

namespace {

// The text quoted by `quote` ('text'), cut as CutText says when it is long.
template <class Quote>
std::string Echoed(const std::string& text, Quote quote) {
  if (text.size() <= MaxEchoedBytes) return quote(text);
  size_t end = MaxEchoedBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  const std::string quoted = quote(text.substr(0, end));
  return quoted.substr(0, quoted.size() - 1) + "...' (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace

std::string CutText(const std::string& text) {
  return Echoed(text, [](const std::string& t) { return "'" + t + "'"; });
}

std::string QuotedText(const std::string& text) {
  if (text.size() > MaxEchoedBytes) return Echoed(text, QuotedText);
  std::string quoted = "'";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      quoted += c;
      continue;
    }
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02x", u);
    quoted += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : escape;
  }
  return quoted + "'";
}

// One vehicle enters per lane every SpacingPx ticks: 18 ticks of about 0.0556 s are close to one
// second, hence about 3600 vehicles per hour. The spacing must not be 0, which the setter ensures
// with its lower limit of 1.
long double InflowOf(const TScenario& scenario) {
  return 3600.0L / (static_cast<long double>(scenario.SpacingPx) * SecondsPerTick);
}
