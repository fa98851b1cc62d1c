#include "cli/checks.h"

#include <algorithm>

#include "analysis/drawing.h"
#include "analysis/run.h"
#include "cli/status.h"
#include "cli/values.h"
#include "sim/units.h"

bool Parse(const TCommandSpec& spec, const std::vector<std::string>& arguments, TArguments& parsed, int& status) {
  std::string error;
  if (ParseArguments(spec, arguments, parsed, error)) return true;
  status = Usage(error, spec.Name);
  return false;
}

std::optional<std::string> PathOf(const TArguments& arguments, const char* option) {
  return arguments.Has(option) ? std::optional<std::string>(arguments.Value(option)) : std::nullopt;
}

bool CanDraw(int& status) {
  if (Drawing != nullptr) return true;
  status = Error(ExitFailure, "this program cannot draw; pictures, diagrams and videos are made by traincmp-cli-draw");
  return false;
}

bool WholeOption(const TArguments& arguments, const char* name, int64_t lo, int64_t hi, const std::string& must,
                 const char* command, int32_t& value, int& status) {
  const std::string text = arguments.Value(name);
  const auto n = WholeNumber(text, lo, hi);
  if (!n) {
    status = Usage(std::string("--") + name + " must be " + must + ", not " + Quoted(text), command);
    return false;
  }
  value = static_cast<int32_t>(*n);
  return true;
}

std::optional<int32_t> TicksOption(const TArguments& arguments, const char* command, int& status) {
  int32_t ticks = LastTick;
  if (arguments.Has("ticks") &&
      !WholeOption(arguments, "ticks", 1, LastTick, "a whole number from 1 to 5000", command, ticks, status))
    return std::nullopt;
  return ticks;
}

bool DetectorsOption(const TArguments& a, const char* command, std::vector<int32_t>& detectors, int& status) {
  if (!a.Has("detector")) return true;
  detectors.clear();
  for (const std::string& text : a.Values("detector")) {
    const auto x = WholeNumber(text, 1, static_cast<int64_t>(TrackEndMetres));
    if (!x) {
      status = Usage("--detector must be a whole number of metres from 1 to 5000, not " + Quoted(text), command);
      return false;
    }
    if (std::find(detectors.begin(), detectors.end(), *x) != detectors.end()) {
      status = Usage("--detector " + text + " is given more than once", command);
      return false;
    }
    detectors.push_back(static_cast<int32_t>(*x));
  }
  if (detectors.size() > static_cast<size_t>(MaxDetectors)) {
    status = Usage("at most " + std::to_string(MaxDetectors) + " detectors can be given", command);
    return false;
  }
  std::sort(detectors.begin(), detectors.end());
  return true;
}

bool PictureFormat(const std::optional<std::string>& path, const char* option, const char* command,
                   TFigureFormat& format, int& status) {
  if (!path) return true;
  const auto f = FigureFormatOf(*path);
  if (!f) {
    status = Usage(std::string("--") + option + " writes " + FigureExtensions + " files (by the extension), not " +
                       Quoted(*path),
                   command);
    return false;
  }
  format = *f;
  return true;
}
