#include "analysis/provenance.h"

#include <cstdio>

#include "analysis/scenario.h"

TProvenance Provenance;

namespace {

// A JSON string: the text with quotes, backslashes and control characters escaped (a command
// line may hold anything).
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string TextOrNull(const std::string& text) { return text.empty() ? "null" : JsonText(text); }

std::string TextList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + JsonText(texts[i]);
  return out + "]";
}

}  // namespace

std::string ProvenanceJson(const TProvenance& p) {
  std::string text = "{\"program\": " + JsonText(p.Program) + ", \"version\": " + JsonText(p.Version) +
                     ", \"command_line\": " + (p.CommandLine.empty() ? "null" : TextList(p.CommandLine)) +
                     ", \"scenario\": {";
  for (size_t i = 0; i < ScenarioParameters.size(); ++i)
    text += std::string(i ? ", " : "") + "\"" + ScenarioParameters[i].Name +
            "\": " + ScenarioValueText(p.Scenario, ScenarioParameters[i].Name);
  char criterion[96];
  std::snprintf(criterion, sizeof criterion, "{\"min_gap_m\": %.2f, \"min_time_gap_s\": %.2f}",
                static_cast<double>(p.Criterion.MinGapM), static_cast<double>(p.Criterion.MinTimeGapS));
  return text + "}, \"sweeps\": " + TextList(p.Sweeps) + ", \"lengths\": " + TextOrNull(p.Lengths) +
         ", \"spacings\": " + TextOrNull(p.Spacings) + ", \"ticks\": " + std::to_string(p.Ticks) +
         ", \"criterion\": " + criterion + "}";
}
