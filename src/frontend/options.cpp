#include "frontend/options.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "analysis/scenario.h"
#include "sim/lanes.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The scenario parameters' names from their table, "spacing_px, vehicles, ...", `but` left out.
std::string ParameterNames(const std::string& but) {
  std::string text;
  for (const TScenarioParameter& p : ScenarioParameters)
    if (p.Name != but) text += (text.empty() ? "" : ", ") + std::string(p.Name);
  return text;
}

// The description with its range in place of {range} and the parameters' names in place of
// {parameters} (or {parameters but spacing_px}); a repeatable option's ends saying so.
std::string Described(const TOptionSpec& option) {
  std::string text = option.Description;
  if (const size_t at = text.find("{range}"); at != std::string::npos) text.replace(at, 7, RangeText(option));
  for (const std::string field : {"{parameters}", "{parameters but spacing_px}"})
    if (const size_t at = text.find(field); at != std::string::npos)
      text.replace(at, field.size(), ParameterNames(field == "{parameters}" ? "" : "spacing_px"));
  if (option.Repeatable) text += std::string(!text.empty() && text.back() == '.' ? "" : ".") + " Repeatable.";
  return text;
}

}  // namespace

const TOptionSpec* OptionOf(const TCommandSpec& spec, const std::string& name) {
  for (const TOptionSpec& o : spec.Options)
    if (name == o.Name) return &o;
  return nullptr;
}

std::string HighText(const TOptionSpec& option) {
  if (option.Kind == TKind::Seed) return std::to_string(std::numeric_limits<uint64_t>::max());
  if (option.Hi != ThroughTheRun) return std::to_string(option.Hi);
  return option.Kind == TKind::DecimalRange ? "the run's seconds" : "the last tick";
}

std::string RangeText(const TOptionSpec& option) { return RangeText(option, HighText(option)); }

std::string RangeText(const TOptionSpec& option, const std::string& high) {
  const std::string low = std::to_string(option.Lo);
  switch (option.Kind) {
    case TKind::Lane: return LaneChoice();
    case TKind::WholeRange: return low + " <= A <= B <= " + high;
    case TKind::DecimalRange: return low + " <= A < B <= " + high;
    default: return low + " to " + high;
  }
}

bool TArguments::Has(const char* name) const {
  return std::any_of(Given_.begin(), Given_.end(), [&](const auto& g) { return g.first == name; });
}

std::string TArguments::Value(const char* name) const {
  for (const auto& [option, value] : Given_)
    if (option == name) return value;
  return {};
}

std::vector<std::string> TArguments::Values(const char* name) const {
  std::vector<std::string> values;
  for (const auto& [option, value] : Given_)
    if (option == name) values.push_back(value);
  return values;
}

bool ParseArguments(const TCommandSpec& spec, const std::vector<std::string>& arguments, TArguments& parsed,
                    std::string& error) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (parsed.Help_) {
      error = "nothing may follow --help";
      return false;
    }
    // --name, --name=value and, as many tools accept, -name.
    if (!StartsWith(argument, "-") || argument == "-" || argument == "--") {
      error = "unexpected argument " + Quoted(argument);
      return false;
    }
    std::string name = argument.substr(StartsWith(argument, "--") ? 2 : 1);
    std::optional<std::string> inlineValue;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.erase(eq);
    }
    if (name == "h" || name == "help") {
      if (inlineValue) {
        error = "--help takes no value";
        return false;
      }
      parsed.Help_ = true;
      continue;
    }
    const TOptionSpec* option = OptionOf(spec, name);
    if (option == nullptr) {
      error = "unknown option " + Quoted(argument);
      return false;
    }
    if (!option->Repeatable && parsed.Has(option->Name)) {
      error = std::string("--") + option->Name + " is given more than once";
      return false;
    }
    std::string value;
    if (option->Value == nullptr) {
      if (inlineValue) {
        error = std::string("--") + option->Name + " takes no value";
        return false;
      }
    } else if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      error = std::string("--") + option->Name + " needs a value (" + option->Value + ")";
      return false;
    }
    parsed.Given_.emplace_back(option->Name, value);
  }
  return true;
}

std::string Quoted(const std::string& text) { return CutText(text); }

int WrapWidth = 80;

std::string Wrapped(const std::string& text, int indent, int first) {
  const int Width = WrapWidth;
  std::string out;
  int column = first;
  size_t at = 0;
  bool lineEmpty = true;
  while (at < text.size()) {
    if (text[at] == '\n') {  // a line break the text asks for
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
      ++at;
      continue;
    }
    const size_t end = std::min(text.find_first_of(" \n", at), text.size());
    const std::string word = text.substr(at, end - at);
    if (!lineEmpty && column + 1 + static_cast<int>(word.size()) > Width) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    column += static_cast<int>(word.size());
    lineEmpty = false;
    at = end < text.size() && text[end] == ' ' ? end + 1 : end;
  }
  return out;
}

std::string HelpOf(const TCommandSpec& spec) {
  constexpr int Column = 22;  // where descriptions start
  std::string text = std::string("Usage: traincmp-cli ") + spec.Synopsis + "\n\n" + Wrapped(spec.Description, 0, 0) +
                     "\n\nOptions:\n";
  auto option = [&](const std::string& left, const std::string& description) {
    std::string line = "  " + left;
    if (static_cast<int>(line.size()) + 2 > Column) {
      text += line + "\n" + std::string(Column, ' ');
    } else {
      text += line + std::string(Column - line.size(), ' ');
    }
    text += Wrapped(description, Column, Column) + "\n";
  };
  for (const TOptionSpec& o : spec.Options)
    option(std::string("--") + o.Name + (o.Value ? std::string(" ") + o.Value : ""),
           Described(o));
  option("-h, --help", "this help");
  if (spec.Details) text += "\n" + spec.Details();
  if (spec.Examples && *spec.Examples) {
    text += "\nExamples:\n";
    std::string examples = spec.Examples;
    size_t at = 0;
    while (at < examples.size()) {
      const size_t end = std::min(examples.find('\n', at), examples.size());
      text += "  traincmp-cli " + examples.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  return text;
}
