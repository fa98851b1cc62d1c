// The grids of scenarios that sweeps make, each value read from its own text.
#include "analysis/grid.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "analysis/decimal.h"
#include "analysis/scenario.h"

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
      error = "unknown scenario parameter " + QuotedText(name) + "; the parameters are " + ScenarioParameterNames();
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
