#include "cli/commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "cli/drawing.h"
#include "cli/formats.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "cli/run.h"
#include "cli/spacetime.h"
#include "cli/sweep.h"
#include "cli/tables.h"

#ifndef TRAINCMP_VERSION
#define TRAINCMP_VERSION "unknown"
#endif

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

int Error(int status, const std::string& message) {
  std::fprintf(stderr, "traincmp-cli: %s\n", message.c_str());
  return status;
}

int Usage(const std::string& message, const char* command) {
  std::string hint = command ? std::string(" (see traincmp-cli ") + command + " --help)" : " (see traincmp-cli --help)";
  return Error(ExitUsage, message + hint);
}

void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

bool StandardOutputWritten() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

// Ends by flushing stdout, so that a closed or full output is reported as a failure.
int Finish(int status) {
  if (!StandardOutputWritten()) return Error(ExitFailure, "cannot write to standard output");
  return status;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole decimal number in lo..hi, digits only.
std::optional<int64_t> WholeNumber(const std::string& text, int64_t lo, int64_t hi) {
  if (!AllDigits(text) || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

std::optional<uint64_t> Seed(const std::string& text) {
  uint64_t value = 0;
  if (!AllDigits(text) || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
    return std::nullopt;
  return value;
}

// The parts of `text` between the separators.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t end; (end = text.find(separator, at)) != std::string::npos; at = end + 1)
    parts.push_back(text.substr(at, end - at));
  parts.push_back(text.substr(at));
  return parts;
}

// Parses a command's arguments against its declaration.
bool Parse(const TCommandSpec& spec, const std::vector<std::string>& arguments, TArguments& parsed, int& status) {
  std::string error;
  if (ParseArguments(spec, arguments, parsed, error)) return true;
  status = Usage(error, spec.Name);
  return false;
}

// The outputs a command was given: each option's name and the file it names.
using TNamedOutputs = std::vector<std::pair<const char*, std::string>>;

// Every output needs a name, and two naming one file would overwrite each other, whatever
// the spelling: through a symbolic link to the file or to its folder, as "-", standard
// output, or as the file standard output already goes to (a shell's "> FILE"), which the
// summary or an output "-" writes.
bool DistinctOutputs(const TNamedOutputs& outputs, bool printsToStandardOutput, const char* command, int& status) {
  const std::string standardOutput = StandardOutputIdentity();
  bool dash = false;
  for (const auto& output : outputs) dash = dash || output.second == "-";
  std::set<std::string> seen;
  for (const auto& [option, path] : outputs) {
    std::string problem;
    const std::string identity = OutputIdentity(path);
    if (path.empty())
      problem = std::string("--") + option + " needs a file name, not ''";
    else if (!seen.insert(identity).second)
      problem = path == "-" ? std::string("only one output can go to standard output ('-')")
                            : "two outputs name the same file " + Quoted(path);
    else if ((printsToStandardOutput || dash) && !standardOutput.empty() && identity == standardOutput)
      problem = std::string("--") + option + " " + Quoted(path) + " is the file standard output goes to; " +
                "only one output can go to standard output";
    if (!problem.empty()) {
      status = Usage(problem, command);
      return false;
    }
  }
  return true;
}

// The outputs of a command, opened before the work starts so that a path that cannot be
// written is reported at once, and committed together at its end.
class TOutputs {
 public:
  // Adds the output for `path` when there is one; false with the status set on failure.
  bool Open(const std::optional<std::string>& path, TOutputFile& file, int& status) {
    if (!path) return true;
    if (!file.Open(*path)) {
      status = Error(ExitFailure, file.Error());
      return false;
    }
    Files_.push_back(&file);
    SummaryToStderr_ = SummaryToStderr_ || file.IsStandardOutput();
    return true;
  }
  // Finishes every output, prints the warnings (to stderr) and the summary, and only once
  // they are written replaces the files: a command whose summary cannot be written fails
  // and leaves every file as it was.
  bool Commit(const std::string& warnings, const std::string& summary, int& status) {
    std::string error;
    if (!FinishOutputs(Files_, error)) {
      status = Error(ExitFailure, error);
      return false;
    }
    std::fwrite(warnings.data(), 1, warnings.size(), stderr);
    std::fwrite(summary.data(), 1, summary.size(), SummaryToStderr_ ? stderr : stdout);
    if (!StandardOutputWritten()) {
      for (TOutputFile* file : Files_) file->Discard();
      status = Error(ExitFailure, "cannot write to standard output; no file was replaced");
      return false;
    }
    if (CommitOutputs(Files_, error)) return true;
    status = Error(ExitFailure, error);
    return false;
  }

 private:
  std::vector<TOutputFile*> Files_;
  bool SummaryToStderr_ = false;
};

std::optional<std::string> PathOf(const TArguments& arguments, const char* option) {
  return arguments.Has(option) ? std::optional<std::string>(arguments.Value(option)) : std::nullopt;
}

// A command that draws needs the drawing program; traincmp-cli hands such commands over to
// it before they get here, so this is a program built or started the wrong way.
bool CanDraw(int& status) {
  if (Drawing != nullptr) return true;
  status = Error(ExitFailure, "this program cannot draw; pictures, diagrams and videos are made by traincmp-cli-draw");
  return false;
}

// The value of the option `name` as a whole number in lo..hi; otherwise a usage error that
// says what it `must` be ("a whole number from 1 to 10").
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

class TFileSink : public TRunSink {
 public:
  TOutputFile* Events = nullptr;
  TOutputFile* Trace = nullptr;
  TOutputFile* Crossings = nullptr;
  void EventLine(const char* line, size_t length) override {
    if (Events) Events->Write(line, length);
  }
  void TraceLine(const char* line, size_t length) override {
    if (Trace) Trace->Write(line, length);
  }
  void CrossingLine(const char* line, size_t length) override {
    if (Crossings) Crossings->Write(line, length);
  }
  bool Video = false;
  TProgress* VideoProgress = nullptr;
  int64_t VideoFrames = 0;
  std::string VideoError;
  // A frame for the video; after a failure the rest are not made (the run goes on, and
  // the failure is reported when it is over).
  void Frame(int32_t, const TAnnotation& annotation) override {
    if (!Video || !VideoError.empty()) return;
    if (Drawing->AddFrame(annotation, VideoError) && VideoProgress) VideoProgress->Update(++VideoFrames);
  }
};

// The detectors of --detector (ascending, each once), or the default set; false with the
// status set on bad usage.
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

// A decimal number, '.' whatever the locale; spaces around it and a '+' allowed.
std::optional<double> Decimal(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
  if (first < last && *first == '+') ++first;
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

// A range A:B of decimal numbers with 0 <= A < B <= most, where most is the limit as the
// messages write it.
std::optional<std::pair<double, double>> DecimalRange(const std::string& text, const std::string& most) {
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto a = Decimal(parts[0]), b = Decimal(parts[1]), limit = Decimal(most);
  if (!a || !b || !limit || !(*a >= 0) || !(*a < *b) || !(*b <= *limit)) return std::nullopt;
  return std::pair<double, double>(*a, *b);
}

// A number with as few of its first four decimals as it takes: "5000", "38.92".
std::string ShortDecimal(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4Lf", value);
  std::string number = text;
  number.erase(number.find_last_not_of('0') + 1);
  if (number.back() == '.') number.pop_back();
  return number;
}

// A range A:B of whole numbers within lo..hi with A <= B.
std::optional<std::pair<int32_t, int32_t>> RangeOf(const std::string& text, int64_t lo, int64_t hi) {
  const std::vector<std::string> parts = Split(text, ':');
  if (parts.size() != 2) return std::nullopt;
  const auto a = WholeNumber(parts[0], lo, hi), b = WholeNumber(parts[1], lo, hi);
  if (!a || !b || *a > *b) return std::nullopt;
  return std::pair<int32_t, int32_t>(static_cast<int32_t>(*a), static_cast<int32_t>(*b));
}

uint64_t ClockSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// What `run` was asked to do, checked.
struct TRunRequest {
  TRunOptions Options;
  bool SeedGiven = false;
  std::optional<std::string> Events, Trace, Picture, SpaceTime, Crossings, Csv, Video;
  bool Json = false;
  bool Annotate = false;
  TFigureFormat PictureFormat = TFigureFormat::Png, SpaceTimeFormat = TFigureFormat::Png;
  TVideoFormat VideoFormat = TVideoFormat::Mp4;
  TVideoColour VideoColour = TVideoColour::Doubled420;
  int32_t Fps = 30;
};

constexpr int32_t MaxFps = 120;
// The length a video has when --frame-every is not given.
constexpr int32_t VideoSeconds = 60;

// The format of a picture file from its name; exit 2 naming the accepted ones otherwise.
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

bool ValidateRun(const TArguments& a, TRunRequest& request, int& status) {
  const char* command = RunSpec.Name;
  TRunOptions& options = request.Options;
  if (!a.Has("length")) {
    status = Usage("--length N is required (1 to 10)", command);
    return false;
  }
  if (!WholeOption(a, "length", 1, MaxTrainLength, "a whole number from 1 to 10", command, options.Length, status))
    return false;
  const auto ticks = TicksOption(a, command, status);
  if (!ticks) return false;
  options.Ticks = *ticks;
  request.SeedGiven = a.Has("seed");
  if (request.SeedGiven) {
    const auto s = Seed(a.Value("seed"));
    if (!s) {
      status = Usage("--seed must be a whole number from 0 to 18446744073709551615, not " + Quoted(a.Value("seed")),
                     command);
      return false;
    }
    options.Seed = *s;
  }
  for (const std::string& change : a.Values("set-length2")) {
    const std::vector<std::string> parts = Split(change, ':');
    const auto t = parts.size() == 2 ? WholeNumber(parts[0], 1, options.Ticks) : std::nullopt;
    const auto m = parts.size() == 2 ? WholeNumber(parts[1], 1, MaxTrainLength) : std::nullopt;
    if (!t || !m) {
      status = Usage("--set-length2 takes TICK:LENGTH with TICK 1 to the last tick " + std::to_string(options.Ticks) +
                         " and LENGTH 1 to 10, not " + Quoted(change),
                     command);
      return false;
    }
    options.LengthChanges.push_back({static_cast<int32_t>(*t), static_cast<int32_t>(*m)});
  }
  // Applied, and reported, in tick order; changes for one tick keep the order given.
  std::stable_sort(options.LengthChanges.begin(), options.LengthChanges.end(),
                   [](const TLengthChange& x, const TLengthChange& y) { return x.Tick < y.Tick; });

  if (!DetectorsOption(a, command, options.Detectors, status)) return false;
  request.Events = PathOf(a, "events");
  request.Trace = PathOf(a, "trace");
  request.Picture = PathOf(a, "picture");
  request.SpaceTime = PathOf(a, "space-time");
  request.Crossings = PathOf(a, "crossings");
  request.Csv = PathOf(a, "csv");
  request.Video = PathOf(a, "video");
  request.Json = a.Has("json");
  request.Annotate = a.Has("annotate");
  if (request.Annotate && !request.Picture) {
    status = Usage("--annotate needs --picture FILE", command);
    return false;
  }
  options.Events = request.Events.has_value();
  options.Crossings = request.Crossings.has_value();
  for (const char* traceOption : {"every", "on-track", "lane", "vehicles"})
    if (a.Has(traceOption) && !request.Trace) {
      status = Usage(std::string("--") + traceOption + " needs --trace FILE", command);
      return false;
    }
  for (const char* videoOption : {"fps", "frame-every", "yuv444"})
    if (a.Has(videoOption) && !request.Video) {
      status = Usage(std::string("--") + videoOption + " needs --video FILE", command);
      return false;
    }
  // The window of ticks of the trace and the video.
  int32_t from = 1, to = options.Ticks;
  for (const char* bound : {"from", "to"}) {
    if (!a.Has(bound)) continue;
    if (!request.Trace && !request.Video) {
      status = Usage(std::string("--") + bound + " needs --trace FILE or --video FILE", command);
      return false;
    }
    if (!WholeOption(a, bound, 1, options.Ticks, "a tick from 1 to the last tick " + std::to_string(options.Ticks),
                     command, std::string(bound) == "from" ? from : to, status))
      return false;
  }
  if (from > to) {
    status = Usage("--from is after --to", command);
    return false;
  }
  if (request.Trace) {
    TTraceFilter& trace = options.Trace;
    trace.Every = 100;
    trace.From = from;
    trace.To = to;
    if (a.Has("every") &&
        !WholeOption(a, "every", 1, LastTick, "a whole number from 1 to 5000", command, trace.Every, status))
      return false;
    trace.OnTrackOnly = a.Has("on-track");
    if (a.Has("lane") && !WholeOption(a, "lane", 1, LaneCount, "1 or 2", command, trace.Lane, status)) return false;
    if (a.Has("vehicles")) {
      const auto range = RangeOf(a.Value("vehicles"), 1, VehicleCount);
      if (!range) {
        status = Usage("--vehicles takes A:B with 1 <= A <= B <= 1000, not " + Quoted(a.Value("vehicles")), command);
        return false;
      }
      trace.FirstVehicle = range->first;
      trace.LastVehicle = range->second;
    }
  }
  if (request.Video) {
    const auto format = VideoFormatOf(*request.Video);
    if (!format) {
      status = Usage(std::string("--video writes ") + VideoExtensions + " files (by the extension), not " +
                         Quoted(*request.Video),
                     command);
      return false;
    }
    request.VideoFormat = *format;
    if (a.Has("yuv444")) request.VideoColour = TVideoColour::Full444;
    if (a.Has("fps") && !WholeOption(a, "fps", 1, MaxFps, "a whole number from 1 to " + std::to_string(MaxFps),
                                     command, request.Fps, status))
      return false;
    TFrameTicks& frames = options.Frames;
    frames.From = from;
    frames.To = to;
    if (a.Has("frame-every")) {
      if (!WholeOption(a, "frame-every", 1, LastTick, "a whole number of ticks from 1 to 5000", command, frames.Every,
                       status))
        return false;
    } else {
      // The whole window of ticks in about a minute at the frame rate.
      const int64_t wanted = static_cast<int64_t>(VideoSeconds) * request.Fps;
      frames.Every = static_cast<int32_t>(std::max<int64_t>(1, (to - from + 1 + wanted / 2) / wanted));
    }
  }
  if (a.Has("at") && !request.Picture) {
    status = Usage("--at needs --picture FILE.png", command);
    return false;
  }
  if (request.Picture) {
    int32_t at = options.Ticks;
    if (a.Has("at") && !WholeOption(a, "at", 0, options.Ticks,
                                    "a whole number from 0 to the last tick " + std::to_string(options.Ticks), command,
                                    at, status))
      return false;
    options.PictureAt = at;
  }
  options.SpaceTime = request.SpaceTime.has_value();
  for (const char* rangeOption : {"time", "distance"}) {
    if (!a.Has(rangeOption)) continue;
    if (!request.SpaceTime) {
      status = Usage(std::string("--") + rangeOption + " needs --space-time FILE", command);
      return false;
    }
    // Times up to the end of the run, distances up to the end of the track.
    const bool time = std::string(rangeOption) == "time";
    const std::string most = ShortDecimal(time ? options.Ticks * SecondsPerTick : TrackEndMetres);
    const auto range = DecimalRange(a.Value(rangeOption), most);
    if (!range) {
      status = Usage(std::string("--") + rangeOption + " takes A:B with 0 <= A < B <= " + most + ", not " +
                         Quoted(a.Value(rangeOption)),
                     command);
      return false;
    }
    (time ? options.SpaceTimeTime : options.SpaceTimeDistance) = range;
  }

  if (!PictureFormat(request.Picture, "picture", command, request.PictureFormat, status) ||
      !PictureFormat(request.SpaceTime, "space-time", command, request.SpaceTimeFormat, status))
    return false;
  TNamedOutputs outputs;
  for (const auto& [option, path] :
       {std::pair("events", &request.Events), {"trace", &request.Trace}, {"picture", &request.Picture},
        {"space-time", &request.SpaceTime}, {"crossings", &request.Crossings}, {"csv", &request.Csv},
        {"video", &request.Video}})
    if (*path) outputs.emplace_back(option, **path);
  return DistinctOutputs(outputs, true, command, status);
}

TRunReport ReportOf(const TRunOptions& options, const TRunResult& result) {
  TRunReport report;
  report.Length = options.Length;
  report.Ticks = options.Ticks;
  report.Seed = options.Seed;
  report.LengthChanges = options.LengthChanges;
  report.Detectors = options.Detectors;
  std::copy(std::begin(result.Lanes), std::end(result.Lanes), std::begin(report.Lanes));
  return report;
}

int RunCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TRunRequest request;
  int status = 0;
  if (!Parse(RunSpec, arguments, parsed, status)) return status;
  if (parsed.Help()) {
    Print(HelpOf(RunSpec));
    return Finish(0);
  }
  if (!ValidateRun(parsed, request, status)) return status;
  if ((request.Picture || request.SpaceTime || request.Video) && !CanDraw(status)) return status;

  TOutputs outputs;
  TOutputFile eventsFile, traceFile, pictureFile, spaceTimeFile, crossingsFile, csvFile, videoFile;
  if (!outputs.Open(request.Events, eventsFile, status) || !outputs.Open(request.Trace, traceFile, status) ||
      !outputs.Open(request.Picture, pictureFile, status) || !outputs.Open(request.SpaceTime, spaceTimeFile, status) ||
      !outputs.Open(request.Crossings, crossingsFile, status) || !outputs.Open(request.Csv, csvFile, status) ||
      !outputs.Open(request.Video, videoFile, status))
    return status;
  // The encoder is set up before the run too, so that a missing one is reported at once.
  std::optional<TProgress> videoProgress;
  if (request.Video) {
    std::string error;
    if (!Drawing->OpenVideo(request.VideoFormat, request.VideoColour, request.Fps, error))
      return Error(ExitFailure, "video " + *request.Video + ": " + error);
    videoProgress.emplace("video " + *request.Video, "frames", request.Options.Frames.Count());
  }

  TRunOptions& options = request.Options;
  if (!request.SeedGiven) options.Seed = ClockSeed();
  TFileSink sink;
  if (request.Events) {
    sink.Events = &eventsFile;
    eventsFile.Write(EventsHeader, std::char_traits<char>::length(EventsHeader));
  }
  if (request.Trace) {
    sink.Trace = &traceFile;
    traceFile.Write(TraceHeader, std::char_traits<char>::length(TraceHeader));
  }
  if (request.Crossings) {
    sink.Crossings = &crossingsFile;
    crossingsFile.Write(CrossingsHeader, std::char_traits<char>::length(CrossingsHeader));
  }
  if (request.Video) {
    sink.Video = true;
    sink.VideoProgress = &*videoProgress;
  }
  const TRunResult result = RunOnce(options, &sink);
  if (request.Video) {
    std::string bytes;
    if (!sink.VideoError.empty() || !Drawing->FinishVideo(bytes, sink.VideoError)) {
      videoProgress.reset();  // ends its line before the error
      return Error(ExitFailure, "video " + *request.Video + ": " + sink.VideoError);
    }
    videoProgress->End();
    videoFile.Write(bytes);
  }
  const TRunReport report = ReportOf(options, result);
  if (request.Picture) pictureFile.Write(Drawing->TrackFigure(request.PictureFormat, request.Annotate));
  if (request.SpaceTime) spaceTimeFile.Write(Drawing->SpaceTimeFigure(request.SpaceTimeFormat, result.SpaceTime));
  if (request.Csv) csvFile.Write(SummaryCsv({report}));
  // Vehicles passing through each other are worth a word, though the run did what was asked.
  if (!outputs.Commit(OverlapWarnings(report), request.Json ? RunJson(report) : RunTable(report), status))
    return status;
  return Finish(0);
}

int CompareCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  int status = 0;
  if (!Parse(CompareSpec, arguments, parsed, status)) return status;
  if (parsed.Help()) {
    Print(HelpOf(CompareSpec));
    return Finish(0);
  }
  const char* command = CompareSpec.Name;
  TSweep sweep;
  const auto ticks = TicksOption(parsed, command, status);
  if (!ticks) return status;
  sweep.Ticks = *ticks;
  if (!DetectorsOption(parsed, command, sweep.Detectors, status)) return status;
  if (parsed.Has("lengths")) {
    sweep.Lengths.clear();
    for (const std::string& text : Split(parsed.Value("lengths"), ',')) {
      const auto n = WholeNumber(text, 1, MaxTrainLength);
      if (!n || std::find(sweep.Lengths.begin(), sweep.Lengths.end(), *n) != sweep.Lengths.end()) {
        status = Usage("--lengths takes train lengths 1 to 10, each once, separated by commas, not " +
                           Quoted(parsed.Value("lengths")),
                       command);
        return status;
      }
      sweep.Lengths.push_back(static_cast<int32_t>(*n));
    }
    std::sort(sweep.Lengths.begin(), sweep.Lengths.end());
  }
  TFigureFormat plotFormat = TFigureFormat::Png;
  const std::optional<std::string> plot = PathOf(parsed, "plot");
  if (!PictureFormat(plot, "plot", command, plotFormat, status)) return status;
  if (plot && !CanDraw(status)) return status;
  TNamedOutputs named;
  for (const char* option : {"csv", "plot"})
    if (parsed.Has(option)) named.emplace_back(option, parsed.Value(option));
  if (!DistinctOutputs(named, true, command, status)) return status;
  TOutputs outputs;
  TOutputFile csvFile, plotFile;
  if (!outputs.Open(PathOf(parsed, "csv"), csvFile, status) || !outputs.Open(plot, plotFile, status)) return status;

  std::vector<TRunReport> reports;
  std::string failure;
  if (!RunEveryLength(sweep, reports, failure)) return Error(ExitFailure, failure);
  if (parsed.Has("csv")) csvFile.Write(SummaryCsv(reports));
  if (plot)
    plotFile.Write(Drawing->ComparePlot(plotFormat, reports));
  if (!outputs.Commit("", parsed.Has("json") ? CompareJson(reports) : CompareTable(reports), status)) return status;
  return Finish(0);
}

int ProfilesCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  int status = 0;
  if (!Parse(ProfilesSpec, arguments, parsed, status)) return status;
  if (parsed.Help()) {
    Print(HelpOf(ProfilesSpec));
    return Finish(0);
  }
  TNamedOutputs named;
  if (parsed.Has("csv")) named.emplace_back("csv", parsed.Value("csv"));
  if (!DistinctOutputs(named, parsed.Has("checksum"), ProfilesSpec.Name, status)) return status;
  TOutputs outputs;
  TOutputFile csvFile;
  if (!outputs.Open(PathOf(parsed, "csv"), csvFile, status)) return status;
  EnsureProfilesBuilt();
  if (parsed.Has("csv")) WriteProfilesCsv([&](const std::string& text) { csvFile.Write(text); });
  std::string checksums;
  if (parsed.Has("checksum"))
    for (const std::string& line : ChecksumLines()) checksums += line + "\n";
  if (!outputs.Commit("", checksums, status)) return status;
  if (!parsed.Has("csv") && !parsed.Has("checksum")) WriteProfilesCsv(Print);
  return Finish(0);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() < 2) return Usage("no command given; the commands are run, compare and profiles", nullptr);
  const std::string& command = arguments[1];
  const bool help = command == "-h" || command == "--help" || command == "help";
  const bool version = command == "-v" || command == "--version";
  if ((help || version) && arguments.size() > 2)
    return Usage("nothing may follow " + command + " (" + Quoted(arguments[2]) + " was given)", nullptr);
  if (help) {
    Print(MainHelp());
    return Finish(0);
  }
  if (version) {
    Print(std::string("traincmp-cli ") + TRAINCMP_VERSION + "\n");
    return Finish(0);
  }
  const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
  if (command == "run") return RunCommand(rest);
  if (command == "compare") return CompareCommand(rest);
  if (command == "profiles") return ProfilesCommand(rest);
  if (command.rfind('-', 0) == 0) return Usage("unknown option " + Quoted(command) + "; a command comes first", nullptr);
  return Usage("unknown command " + Quoted(command) + "; the commands are run, compare and profiles", nullptr);
}
