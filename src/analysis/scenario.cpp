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
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "analysis/energy.h"
#include "kinematics/profiles.h"
#include "sim/units.h"

// The largest spacing of any run, and the largest a seat closes up or re-opens by in hundredths
// of a metre: lane 1's and lane 2's largest gap is 9 seats (trains of up to 10), 9 x 16.5 / 0.5
// = 297 keeps every row within the gap table's 300.
constexpr int32_t MostSpacing = 1000;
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

namespace {

// A number as a scenario value's text gives it: an optional '+', digits with at most one '.'
// among them, and an optional exponent (e or E, an optional sign, digits): no hex, no spaces,
// no '-' (no parameter is negative, and -0 would be a value of its own). Its exact value is
// Digits x 10^Exponent, Digits without leading or trailing zeros ("" for zero).
struct TDecimalText {
  std::string Digits;
  int64_t Exponent = 0;
  bool Point = false, HasExponent = false;
};

std::optional<TDecimalText> DecimalTextOf(const std::string& text) {
  TDecimalText d;
  size_t i = text.size() > 0 && text[0] == '+' ? 1 : 0;
  bool digits = false;
  int64_t decimals = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      if (!d.Digits.empty() || c != '0') d.Digits += c;
      if (d.Point) ++decimals;
    } else if (c == '.' && !d.Point) {
      d.Point = true;
    } else {
      break;
    }
  }
  if (!digits) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
    d.HasExponent = true;
    bool negative = false;
    if (++i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    int64_t exponent = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
    }
    d.Exponent = negative ? -exponent : exponent;
  }
  d.Exponent -= decimals;
  while (!d.Digits.empty() && d.Digits.back() == '0') {
    d.Digits.pop_back();
    ++d.Exponent;
  }
  return d;
}

// The exact value of a decimal text in units of 10^-places, when it is a whole number of them
// (of at most 17 digits).
std::optional<int64_t> Scaled(const TDecimalText& d, int32_t places) {
  if (d.Digits.empty()) return 0;
  const int64_t zeros = d.Exponent + places;
  if (zeros < 0 || static_cast<int64_t>(d.Digits.size()) + zeros > 17) return std::nullopt;
  int64_t value = 0;
  for (char c : d.Digits) value = value * 10 + (c - '0');
  for (int64_t i = 0; i < zeros; ++i) value *= 10;
  return value;
}

// A decimal read as strtold reads it in the C locale, whatever the program's locale.
std::optional<long double> PlainDecimal(const std::string& text) {
  if (!DecimalTextOf(text)) return std::nullopt;
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtold_l(text.c_str(), nullptr, c);
}

// A whole number in lo..hi: an optional '+' and digits.
std::optional<int64_t> PlainWhole(const std::string& text, int64_t lo, int64_t hi) {
  const auto d = DecimalTextOf(text);
  if (!d || d->Point || d->HasExponent) return std::nullopt;
  const auto value = Scaled(*d, 0);
  if (!value || *value < lo || *value > hi) return std::nullopt;
  return value;
}

// Whether the text's exact value is a whole number of steps from lo to hi, all in units of
// 10^-places: a value a billionth off its grid is as far off as one a tenth off.
bool InSteps(const std::string& text, int32_t places, int64_t lo, int64_t hi, int64_t step) {
  const auto d = DecimalTextOf(text);
  const auto h = d ? Scaled(*d, places) : std::nullopt;
  return h && *h >= lo && *h <= hi && (*h - lo) % step == 0;
}

// A value in units of 10^-places as its decimal text: 2 hundredths "0.02", 600 "6.00".
std::string Unscaled(int64_t value, int32_t places) {
  std::string digits = std::to_string(value);
  if (places == 0) return digits;
  if (digits.size() <= static_cast<size_t>(places)) digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
  digits.insert(digits.size() - static_cast<size_t>(places), ".");
  return digits;
}

// The same with as few decimals as it takes: "0.02", "6".
std::string ShortUnscaled(int64_t value, int32_t places) {
  std::string digits = Unscaled(value, places);
  if (places == 0) return digits;
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.back() == '.') digits.pop_back();
  return digits;
}

// The fewest decimals that read back to the same bits.
std::string FewestDecimals(long double value) {
  char text[64];
  for (int places = 1; places <= 30; ++places) {
    std::snprintf(text, sizeof text, "%.*Lf", places, value);
    std::string s = text;
    if (PlainDecimal(s) == value) {
      while (s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
      return s;
    }
  }
  return text;
}

std::string ParameterNames() {
  std::string names;
  for (const TScenarioParameter& p : ScenarioParameters) names += (names.empty() ? "" : ", ") + std::string(p.Name);
  return names;
}

}  // namespace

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

std::string ParameterDefaultText(const TScenarioParameter& p) { return ScenarioValueText(TScenario(), p.Name); }

bool SetScenarioParameter(TScenario& scenario, const std::string& name, const std::string& text, std::string& error) {
  const TScenarioParameter* p = ParameterNamed(name);
  if (p == nullptr) {
    error = "unknown scenario parameter " + QuotedText(name) + "; the parameters are " + ParameterNames();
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
  int32_t wait = 1;
  while (!(static_cast<long double>(wait) * StepsPerTick > static_cast<long double>(slowEnd))) ++wait;
  auto covered = [&](int32_t spacing) {
    const int32_t count = (longest - 1) * spacing + wait;
    return std::llrint(static_cast<long double>(count) * StepsPerTick) <= SlowProfileLastStep;
  };
  while (range.Most > 1 && !covered(range.Most)) --range.Most;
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

long double InflowOf(const TScenario& scenario) {
  return 3600.0L / (static_cast<long double>(scenario.SpacingPx) * SecondsPerTick);
}

namespace {

// Reads one scenario file: toml++ finds the keys and where their values are; each number is
// then read from its own text in the file, so that a decimal has the bits its text gives
// (never those of the double toml++ made of it).
class TFileReader {
 public:
  TFileReader(const std::string& path, std::string& error, const std::string& reader,
              const std::vector<std::string>* takes)
      : Path_(path), Error_(error), Reader_(reader), Takes_(takes) {}

  TScenarioReading Read(TScenario& scenario, TScenarioRun& run) {
    std::string text;
    if (const TScenarioReading reading = Contents(text); reading != TScenarioReading::Read) return reading;
    for (size_t at = 0; at <= text.size();) {
      const size_t end = text.find('\n', at);
      Lines_.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
      if (end == std::string::npos) break;
      at = end + 1;
    }
    for (const std::string& line : Lines_)
      Ascii_.push_back(std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
    CharacterStarts_.resize(Lines_.size());
    if (const TFault fault = Unreadable(text); fault.Line > 0) return Refused(fault.Line, "", fault.What);
    toml::table table;
    try {
      table = toml::parse(text, Path_);
    } catch (const toml::parse_error& e) {
      return Refused(static_cast<int32_t>(e.source().begin.line), "",
                     "not a scenario file (TOML): " + std::string(e.description()));
    }
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      if (name == "run") {
        if (!node.is_table()) return Refused(Line(node), name, "must be a table [run]");
        if (!ReadRun(*node.as_table(), run)) return TScenarioReading::Refused;
        continue;
      }
      if (name == "drafting_ahead" || name == "drafting_behind") {
        TDraftingTable& table = name == "drafting_ahead" ? scenario.DraftingAhead : scenario.DraftingBehind;
        if (!ReadDraftingTable(node, name, table)) return TScenarioReading::Refused;
        run.Lines.emplace_back(name, Line(node));
        continue;
      }
      const TScenarioParameter* p = ParameterNamed(name);
      if (p == nullptr)
        return Refused(Line(node), name,
                       "unknown; the keys are " + ParameterNames() + ", drafting_ahead, drafting_behind and [run]");
      if (!node.is_integer() && (p->Whole() || !node.is_floating_point()))
        return Refused(Line(node), name, std::string("must be ") + (p->Whole() ? "a whole number" : "a number"));
      std::string error;
      if (!SetScenarioParameter(scenario, name, NumberText(node), error)) return Refused(Line(node), name, error);
      run.Lines.emplace_back(name, Line(node));
    }
    return TScenarioReading::Read;
  }

 private:
  static int32_t Line(const toml::node& node) { return static_cast<int32_t>(node.source().begin.line); }

  // The file's bytes, when it is a regular file or a FIFO of at most the limit.
  TScenarioReading Contents(std::string& text) {
    // The kind of file is known before it is opened, so that no device is opened at all.
    struct stat given {};
    if (stat(Path_.c_str(), &given) != 0) return Refused(0, "", std::string("cannot be read: ") + std::strerror(errno));
    if (const char* kind = NotReadable(given.st_mode))
      return Refused(0, "", std::string("not a scenario file: ") + kind + ", not a regular file or a FIFO");
    if (S_ISREG(given.st_mode) && static_cast<uint64_t>(given.st_size) > MaxScenarioFileBytes)
      return TooLarge();
    // A regular file is opened and read without waiting: some that the kernel makes
    // (/proc/kmsg) block a read until they have news. A FIFO waits for its writer, as it must.
    const int fd = open(Path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (S_ISREG(given.st_mode) ? O_NONBLOCK : 0));
    if (fd < 0) return Refused(0, "", std::string("cannot be read: ") + std::strerror(errno));
    struct TClose {
      int Fd;
      ~TClose() { close(Fd); }
    } closing{fd};
    struct stat opened {};
    if (fstat(fd, &opened) != 0) return Failed(errno);
    if (const char* kind = NotReadable(opened.st_mode))
      return Refused(0, "", std::string("not a scenario file: ") + kind + ", not a regular file or a FIFO");
    const size_t most = S_ISFIFO(opened.st_mode) ? MaxScenarioStreamBytes : MaxScenarioFileBytes;
    // One byte beyond the limit tells a file that is too large (or grew) from one that is not.
    text.resize(most + 1);
    size_t have = 0;
    while (have < text.size()) {
      const ssize_t n = read(fd, &text[have], text.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !S_ISFIFO(opened.st_mode))
        return Refused(0, "", std::string("not a scenario file: a file that blocks when read (") +
                                  std::strerror(errno) + ")");
      if (n < 0) return Failed(errno);
      if (n == 0) break;
      have += static_cast<size_t>(n);
    }
    if (have > most) return TooLarge();
    text.resize(have);
    return TScenarioReading::Read;
  }

  static const char* NotReadable(mode_t mode) {
    if (S_ISREG(mode) || S_ISFIFO(mode)) return nullptr;
    return S_ISDIR(mode) ? "a folder" : S_ISCHR(mode) ? "a character device" : S_ISBLK(mode) ? "a block device"
                                      : S_ISSOCK(mode) ? "a socket" : "a special file";
  }

  TScenarioReading TooLarge() {
    return Refused(0, "", "larger than the " + std::to_string(MaxScenarioFileBytes >> 20) +
                              " MiB a scenario file may have");
  }

  TScenarioReading Failed(int error) {
    Error_ = Path_ + ": cannot be read: " + std::strerror(error);
    return TScenarioReading::Failed;
  }

  // What the TOML reader must not be given, found before it sees the text: the line and what
  // is wrong, or line 0. Strings and comments are skipped; outside them it refuses
  // - a key or table header of more than MaxKeyParts dot-separated parts (the reader recurses
  //   into each part: thousands would exhaust the stack). The parts are counted from the last
  //   '=', ',', bracket, brace or line end, which no key spans (a decimal value counts as two
  //   parts, a date-time at most as two);
  // - arrays, inline tables and table headers nested more than MaxNesting deep (the reader
  //   recurses into each level too);
  // - a byte that is not ASCII, a byte-order mark at the start aside: TOML has none outside
  //   strings and comments, and the reader (toml++ 3.3.0) takes some characters there (U+00A1
  //   to U+0499) into a path that is undefined behaviour.
  struct TFault {
    int32_t Line = 0;
    std::string What;
  };
  static TFault Unreadable(const std::string& text) {
    int32_t line = 1, parts = 1, depth = 0;
    const size_t first = text.compare(0, 3, "\xef\xbb\xbf") == 0 ? 3 : 0;
    for (size_t i = first; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\n') {
        ++line;
        parts = 1;
      } else if (c == '#') {
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
      } else if (c == '"' || c == '\'') {
        const bool multiline = text.compare(i, 3, std::string(3, c)) == 0;
        const std::string close = multiline ? std::string(3, c) : std::string(1, c);
        i += close.size();
        for (; i < text.size(); ++i) {
          if (c == '"' && text[i] == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++line;
            ++i;
          } else if (text.compare(i, close.size(), close) == 0) {
            i += close.size() - 1;
            break;
          } else if (text[i] == '\n') {
            if (!multiline) break;  // the TOML reader refuses it
            ++line;
          }
        }
        if (i < text.size() && text[i] == '\n') ++line, parts = 1;
      } else if (c == '.') {
        if (++parts > MaxKeyParts)
          return {line, "a key or table header of more than " + std::to_string(MaxKeyParts) + " parts"};
      } else if (c == '[' || c == '{') {
        parts = 1;
        if (++depth > MaxNesting)
          return {line, "arrays or tables nested more than " + std::to_string(MaxNesting) + " deep"};
      } else if (c == ']' || c == '}') {
        parts = 1;
        depth = std::max(0, depth - 1);
      } else if (c == '=' || c == ',') {
        parts = 1;
      } else if (static_cast<unsigned char>(c) >= 0x80) {
        return {line, "not a scenario file (TOML): " + CharacterAt(text, i) +
                          " outside a string or comment, where TOML takes only ASCII"};
      }
    }
    return {};
  }

  // The character of UTF-8 text that starts at byte `at`, as "U+00E9", or "the byte 0xE9" when
  // no valid UTF-8 character starts there.
  static std::string CharacterAt(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const unsigned lead = byte(at);
    const size_t length = lead >= 0xf0 && lead < 0xf5 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    uint32_t code = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0fu : lead & 0x1fu;
    bool valid = length > 0;
    for (size_t k = 1; valid && k < length; ++k) {
      valid = (byte(at + k) & 0xc0u) == 0x80u;
      code = (code << 6) | (byte(at + k) & 0x3fu);
    }
    const uint32_t least = length == 4 ? 0x10000 : length == 3 ? 0x800 : 0x80;
    char name[24];
    if (valid && code >= least && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff))
      std::snprintf(name, sizeof name, "the character U+%04X", static_cast<unsigned>(code));
    else
      std::snprintf(name, sizeof name, "the byte 0x%02X", lead);
    return name;
  }

  // The text of the number that starts where toml++ found it, without TOML's underscores.
  // toml++ counts columns in characters after a byte-order mark: in a line of ASCII the column
  // is the byte; in another, the bytes at which its UTF-8 characters start are listed once, so
  // that finding every value of a long line takes time in proportion to the line, not to the
  // line times its values.
  std::string NumberText(const toml::node& node) {
    const auto& begin = node.source().begin;
    if (begin.line < 1 || begin.line > Lines_.size() || begin.column < 1) return "";
    const std::string& line = Lines_[begin.line - 1];
    size_t i = begin.column - 1;
    if (!Ascii_[begin.line - 1]) {
      const bool mark = begin.line == 1 && line.compare(0, 3, "\xef\xbb\xbf") == 0;
      std::vector<size_t>& starts = CharacterStarts_[begin.line - 1];
      if (starts.empty()) {
        for (size_t at = mark ? 3 : 0; at < line.size(); ++at)
          if ((static_cast<unsigned char>(line[at]) & 0xc0) != 0x80) starts.push_back(at);
        starts.push_back(line.size());
      }
      i = starts[std::min(i, starts.size() - 1)];
    }
    std::string text;
    for (; i < line.size(); ++i) {
      const char c = line[i];
      const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
                        c == '-' || c == '.' || c == '_';
      if (!part) break;
      if (c != '_') text += c;
    }
    return text;
  }

  bool Whole(const toml::node& node, const std::string& key, int64_t lo, int64_t hi, int32_t& value) {
    const auto v = node.is_integer() ? PlainWhole(NumberText(node), lo, hi) : std::nullopt;
    if (!v)
      return Fail(Line(node), key, "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    value = static_cast<int32_t>(*v);
    return true;
  }

  // A drafting table: a list of at most MaxDraftingPoints [gap_m, share] pairs, gaps rising
  // from 0 to 1000 m, shares from 0 to 0.5, each read from its own text as a parameter is; an
  // empty list saves no drag on that side.
  bool ReadDraftingTable(const toml::node& node, const std::string& key, TDraftingTable& table) {
    const std::string form = "must be a list of [gap_m, share] pairs with rising gaps from 0 to 1000 m and shares from "
                             "0 to 0.5, at most " + std::to_string(MaxDraftingPoints) + " of them";
    if (!node.is_array()) return Fail(Line(node), key, form);
    const toml::array& points = *node.as_array();
    if (points.size() > static_cast<size_t>(MaxDraftingPoints)) return Fail(Line(node), key, form);
    TDraftingTable read;
    for (const toml::node& point : points) {
      const toml::array* pair = point.as_array();
      if (pair == nullptr || pair->size() != 2) return Fail(Line(point), key, form);
      long double values[2] = {};
      for (int32_t i = 0; i < 2; ++i) {
        const toml::node& number = *pair->get(static_cast<size_t>(i));
        const std::string text = number.is_integer() || number.is_floating_point() ? NumberText(number) : "";
        const auto d = DecimalTextOf(text);
        const auto v = d ? PlainDecimal(text) : std::nullopt;
        const bool inRange = v && (i == 0 ? *v >= 0.0L && *v <= 1000.0L : *v >= 0.0L && *v <= 0.5L);
        if (!inRange)
          return Fail(Line(number), key,
                      std::string(i == 0 ? "a gap must be a number of metres from 0 to 1000"
                                         : "a share must be a number from 0 to 0.5") +
                          (text.empty() ? std::string() : ", not " + QuotedText(text)));
        values[i] = *v;
      }
      if (read.Count > 0 && !(values[0] > read.Gap[read.Count - 1]))
        return Fail(Line(point), key, "the gaps must rise: " + FewestDecimals(values[0]) + " m follows " +
                                          FewestDecimals(read.Gap[read.Count - 1]) + " m");
      read.Gap[read.Count] = values[0];
      read.Share[read.Count++] = values[1];
    }
    table = read;
    return true;
  }

  bool ReadRun(const toml::table& table, TScenarioRun& run) {
    for (auto&& [key, node] : table) {
      const std::string name(key.str());
      const std::string where = "run." + name;
      int32_t value = 0;
      run.Lines.emplace_back(where, Line(node));
      if (name == "length") {
        if (!Whole(node, where, 1, MaxTrainLength, value)) return false;
        run.Length = value;
      } else if (name == "ticks") {
        if (!Whole(node, where, 1, LastTick, value)) return false;
        run.Ticks = value;
      } else if (name == "seed") {
        // A seed may exceed TOML's integers: it is also taken as a string of digits.
        const std::string digits = node.is_string() ? node.value_or(std::string()) : NumberText(node);
        const auto seed = node.is_integer() || node.is_string() ? SeedOf(digits) : std::nullopt;
        if (!seed) return Fail(Line(node), where, "must be a whole number from 0 to 18446744073709551615");
        run.Seed = *seed;
      } else if (name == "lengths" || name == "detectors") {
        const bool lengths = name == "lengths";
        const int64_t most = lengths ? MaxTrainLength : static_cast<int64_t>(TrackEndMetres);
        std::vector<int32_t> list;
        if (!node.is_array()) return Fail(Line(node), where, "must be a list of whole numbers");
        for (const toml::node& element : *node.as_array()) {
          if (!lengths && list.size() == static_cast<size_t>(MaxDetectors))
            return Fail(Line(node), where, "must name 1 to 32 detectors");
          if (!Whole(element, where, 1, most, value)) return false;
          for (int32_t seen : list)
            if (seen == value) return Fail(Line(element), where, std::to_string(value) + " is given more than once");
          list.push_back(value);
        }
        if (list.empty() || (!lengths && list.size() > static_cast<size_t>(MaxDetectors)))
          return Fail(Line(node), where, lengths ? "must name a length" : "must name 1 to 32 detectors");
        std::sort(list.begin(), list.end());
        (lengths ? run.Lengths : run.Detectors) = list;
      } else if (name == "set_length2") {
        if (!node.is_array()) return Fail(Line(node), where, "must be a list of {tick = T, length = N}");
        std::vector<TLengthChange> changes;
        for (const toml::node& element : *node.as_array()) {
          const toml::table* change = element.as_table();
          if (change == nullptr || change->size() != 2 || !change->contains("tick") || !change->contains("length"))
            return Fail(Line(element), where, "must be a list of {tick = T, length = N}");
          run.Lines.emplace_back(where + "[]", Line(element));
          TLengthChange c{};
          if (!Whole(*change->get("tick"), where + ".tick", 1, LastTick, c.Tick) ||
              !Whole(*change->get("length"), where + ".length", 1, MaxTrainLength, c.Length))
            return false;
          changes.push_back(c);
        }
        run.LengthChanges = changes;
      } else if (name == "sweep") {
        // As --sweep takes them, checked as it checks them.
        std::vector<std::string> sweeps;
        if (node.is_array())
          for (const toml::node& element : *node.as_array())
            sweeps.push_back(element.is_string() ? element.value_or(std::string()) : std::string());
        std::vector<TScenario> grid;
        std::string error;
        if (!node.is_array() || sweeps.empty() ||
            std::find(sweeps.begin(), sweeps.end(), std::string()) != sweeps.end())
          return Fail(Line(node), where, "must be a list of sweeps as --sweep takes them, \"NAME=A:B[:STEP]\" or "
                                         "\"NAME=V1,V2,...\"");
        if (!ScenarioGrid(TScenario(), sweeps, grid, error)) return Fail(Line(node), where, error);
        run.Sweeps = sweeps;
      } else if (name == "shard") {
        const std::string text = node.is_string() ? node.value_or(std::string()) : std::string();
        const size_t slash = text.find('/');
        const auto n = slash == std::string::npos ? std::nullopt : PlainWhole(text.substr(slash + 1), 1, MaxShards);
        const auto k = n ? PlainWhole(text.substr(0, slash), 1, *n) : std::nullopt;
        if (!k)
          return Fail(Line(node), where, "must be \"K/N\" with 1 <= K <= N <= " + std::to_string(MaxShards));
        run.Shard = text;
      } else if (name == "spacings") {
        // As --spacings takes it, checked by the command as it checks that.
        const std::string text = node.is_string() ? node.value_or(std::string()) : std::string();
        if (text.empty() || text.find_first_not_of("0123456789,:") != std::string::npos)
          return Fail(Line(node), where, "must be the spacings as --spacings takes them, \"A:B\", \"A:B:STEP\" or "
                                         "\"N1,N2,...\"");
        run.Spacings = text;
      } else if (name == "min_gap_m" || name == "min_time_gap_s") {
        // The number's text as written, checked by the command as its option's value.
        const std::string text = node.is_integer() || node.is_floating_point() ? NumberText(node) : std::string();
        if (text.empty()) return Fail(Line(node), where, "must be a number");
        (name == "min_gap_m" ? run.MinGapM : run.MinTimeGapS) = text;
      } else {
        // The keys its reader takes, when it names them ("capacity takes nothing from [run]").
        std::string keys;
        for (const std::string& k : Takes_ ? *Takes_ : ScenarioRunKeys) keys += (keys.empty() ? "" : ", ") + k;
        const std::string who = Reader_.empty() ? "[run]" : Reader_;
        return Fail(Line(node), where,
                    "unknown; " + who + " takes " +
                        (keys.empty() ? "nothing" : keys) + (Reader_.empty() ? "" : " from [run]"));
      }
    }
    return true;
  }

  static std::optional<uint64_t> SeedOf(const std::string& given) {
    const std::string text = given.substr(given.size() > 1 && given[0] == '+' ? 1 : 0);
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      const uint64_t digit = static_cast<uint64_t>(c - '0');
      if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
    return value;
  }

  TScenarioReading Refused(int32_t line, const std::string& key, const std::string& what) {
    Fail(line, key, what);
    return TScenarioReading::Refused;
  }

  bool Fail(int32_t line, const std::string& key, const std::string& what) {
    Error_ = Path_ + (line > 0 ? ":" + std::to_string(line) : "") + ": " + (key.empty() ? "" : "key " + QuotedText(key) + ": ") +
             what;
    return false;
  }

  const std::string& Path_;
  std::string& Error_;
  const std::string& Reader_;
  const std::vector<std::string>* Takes_;
  std::vector<std::string> Lines_;
  std::vector<bool> Ascii_;                           // of each line
  std::vector<std::vector<size_t>> CharacterStarts_;  // of the lines not all ASCII, once asked for
};

}  // namespace

int32_t ScenarioLineOf(const TScenarioRun& run, const std::string& key, size_t nth) {
  for (const auto& [name, line] : run.Lines)
    if (name == key && nth-- == 0) return line;
  return 0;
}

const std::vector<std::string> ScenarioRunKeys = {"length", "lengths", "ticks", "seed", "detectors", "set_length2",
                                                  "sweep", "shard", "spacings", "min_gap_m", "min_time_gap_s"};

TScenarioReading ReadScenarioFile(const std::string& path, TScenario& scenario, TScenarioRun& run, std::string& error,
                                  const std::string& reader, const std::vector<std::string>* takes) {
  return TFileReader(path, error, reader, takes).Read(scenario, run);
}

std::string ScenarioFileText(const TScenario& scenario, const TScenarioRun& run) {
  std::string text = "# A traincmp-cli scenario: its parameters, then the run under [run].\n";
  // The energy measure's parameters are written where any of them is not the default, after
  // the others.
  const bool energy = !IsDefaultEnergy(scenario);
  for (const TScenarioParameter& p : ScenarioParameters) {
    if (p.Measure && !energy) continue;
    std::string value = ScenarioValueText(scenario, p.Name);
    if (!p.Whole() && value.find('.') == std::string::npos) value += ".0";
    text += std::string(p.Name) + " = " + value + "\n";
  }
  if (energy) {
    // A table's numbers may be whole in the file (the reader takes integers there too).
    for (const char* name : {"drafting_ahead", "drafting_behind"})
      text += std::string(name) + " = " + ScenarioValueText(scenario, name) + "\n";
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
  // A sweep's text holds only a parameter's name, digits and . , : + e: it needs no escapes.
  if (run.Sweeps) {
    text += "sweep = [";
    for (size_t i = 0; i < run.Sweeps->size(); ++i) text += std::string(i ? ", " : "") + "\"" + (*run.Sweeps)[i] + "\"";
    text += "]\n";
  }
  if (run.Shard) text += "shard = \"" + *run.Shard + "\"\n";
  if (run.Spacings) text += "spacings = \"" + *run.Spacings + "\"\n";
  // A decimal as TOML writes one: with a point.
  auto number = [](std::string value) { return value.find_first_of(".eE") == std::string::npos ? value + ".0" : value; };
  if (run.MinGapM) text += "min_gap_m = " + number(*run.MinGapM) + "\n";
  if (run.MinTimeGapS) text += "min_time_gap_s = " + number(*run.MinTimeGapS) + "\n";
  return text;
}

namespace {

// The values of one sweep as texts; `ranged` tells A:B[:STEP] from a list. A whole parameter's
// A, B and STEP are whole numbers, as its values are. False when the sweep is malformed, with
// `why` empty, or saying what else is wrong: a STEP beyond the range, more values than a grid
// may have, a value given twice.
bool SweepTexts(const std::string& values, bool whole, std::vector<std::string>& texts, bool& ranged,
                std::string& why) {
  ranged = values.find(':') != std::string::npos;
  if (!ranged) {
    size_t at = 0;
    for (size_t end; at <= values.size(); at = end + 1) {
      end = values.find(',', at);
      if (end == std::string::npos) end = values.size();
      if (texts.size() == MaxGridPoints) {
        why = "more than the " + std::to_string(MaxGridPoints) + " values a grid may have";
        return false;
      }
      texts.push_back(values.substr(at, end - at));
      if (!PlainDecimal(texts.back())) return false;
    }
    // Each value once, by its exact value: 2 and 2.0 are one.
    std::set<std::pair<std::string, int64_t>> seen;
    for (const std::string& text : texts) {
      const TDecimalText d = *DecimalTextOf(text);
      if (!seen.emplace(d.Digits, d.Digits.empty() ? 0 : d.Exponent).second) {
        why = "the value " + QuotedText(text) + " is given more than once";
        return false;
      }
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
  const bool stepGiven = parts.size() == 3;
  if (parts.size() == 2) parts.push_back("1");
  if (parts.size() != 3) return false;
  std::vector<TDecimalText> exact;
  int32_t places = 0;
  for (const std::string& p : parts) {
    const auto d = DecimalTextOf(p);
    if (!d || (whole && (d->Point || d->HasExponent))) return false;
    exact.push_back(*d);
    places = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(places, -d->Exponent), 18));
  }
  const auto a = Scaled(exact[0], places), b = Scaled(exact[1], places), step = Scaled(exact[2], places);
  if (!a || !b || !step || *step <= 0 || *a > *b) return false;
  // As a list of whole numbers takes A:B:STEP: a STEP of the whole range A to B (its width plus
  // one unit of the last place written) gives A alone, a larger one is refused.
  if (stepGiven && *step > *b - *a + 1) {
    why = "its STEP " + parts[2] + " is larger than the range " + parts[0] + " to " + parts[1] + " (at most " +
          Unscaled(*b - *a + 1, places) + ")";
    return false;
  }
  if ((*b - *a) / *step >= static_cast<int64_t>(MaxGridPoints)) {
    why = "more than the " + std::to_string(MaxGridPoints) + " values a grid may have";
    return false;
  }
  for (int64_t v = *a; v <= *b; v += *step) texts.push_back(Unscaled(v, places));
  return true;
}

}  // namespace

bool ScenarioGrid(const TScenario& base, const std::vector<std::string>& sweeps, std::vector<TScenario>& grid,
                  std::string& error) {
  grid.assign(1, base);
  std::vector<std::string> swept;
  for (const std::string& sweep : sweeps) {
    const size_t eq = sweep.find('=');
    const std::string name = sweep.substr(0, eq);
    const TScenarioParameter* p = ParameterNamed(name);
    if (eq != std::string::npos && p == nullptr) {
      error = "unknown scenario parameter " + QuotedText(name) + "; the parameters are " + ParameterNames();
      return false;
    }
    std::vector<std::string> texts;
    bool ranged = false;
    std::string why;
    if (eq == std::string::npos || !SweepTexts(sweep.substr(eq + 1), p->Whole(), texts, ranged, why)) {
      if (!why.empty()) {
        error = QuotedText(sweep) + ": " + why;
        return false;
      }
      error = "a sweep is NAME=A:B[:STEP] or NAME=V1,V2,... with decimal values, A <= B and STEP > 0, not " +
              QuotedText(sweep);
      if (eq != std::string::npos && p->Whole() && ranged)
        error += " (" + name + " is a whole number: A, B and STEP are whole)";
      return false;
    }
    if (std::find(swept.begin(), swept.end(), name) != swept.end()) {
      error = name + " is swept more than once";
      return false;
    }
    swept.push_back(name);
    if (grid.size() * texts.size() > MaxGridPoints) {
      error = "the sweeps make a grid of " + std::to_string(grid.size() * texts.size()) + " points, more than the " +
              std::to_string(MaxGridPoints) + " a grid may have";
      return false;
    }
    std::vector<TScenario> next;
    for (const TScenario& point : grid)
      for (const std::string& text : texts) {
        TScenario s = point;
        if (!SetScenarioParameter(s, name, text, error)) {
          // The message names the sweep too: a value of a range is one the user did not type.
          error = QuotedText(sweep) + (ranged ? " reaches " + text : "") + ": " + error;
          return false;
        }
        next.push_back(s);
      }
    grid = next;
  }
  return true;
}

bool DecimalInSteps(const std::string& text, int32_t loHundredths, int32_t hiHundredths, int32_t stepHundredths,
                    long double& value) {
  const auto v = PlainDecimal(text);
  if (!v || !InSteps(text, 2, loHundredths, hiHundredths, stepHundredths)) return false;
  value = *v;
  return true;
}
