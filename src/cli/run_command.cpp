// The command `run`: one run of both lanes, with its summary and the files asked for.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/drawing.h"
#include "analysis/formats.h"
#include "analysis/report.h"
#include "analysis/run.h"
#include "cli/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/scenario_options.h"
#include "cli/status.h"
#include "cli/values.h"
#include "sim/units.h"

namespace {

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
uint64_t ClockSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// What `run` was asked to do, checked.
struct TRunRequest {
  TRunOptions Options;
  bool SeedGiven = false;
  std::optional<std::string> Events, Trace, Picture, SpaceTime, Crossings, Csv, Video, SaveScenario;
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
  request.SaveScenario = PathOf(a, "save-scenario");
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
    if (a.Has("lane") && !WholeOption(a, "lane", 1, LaneCount, LaneChoice(), command, trace.Lane, status)) return false;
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
        {"video", &request.Video}, {"save-scenario", &request.SaveScenario}})
    if (*path) outputs.emplace_back(option, **path);
  return DistinctOutputs(outputs, true, command, status);
}
}  // namespace

int RunCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TRunRequest request;
  TScenarioRequest scenario;
  int status = 0;
  if (!ParseWithScenario(RunSpec, arguments, {"length", "ticks", "seed", "detectors", "set_length2"}, parsed,
                         scenario, status))
    return status;
  if (parsed.Help()) {
    Print(HelpOf(RunSpec));
    return Finish(0);
  }
  if (!ValidateRun(parsed, request, status)) return status;
  int32_t longest = request.Options.Length;
  for (const TLengthChange& c : request.Options.LengthChanges) longest = std::max(longest, c.Length);
  if (!ScenarioFits(scenario.Scenario, request.Options.Ticks, longest, RunSpec.Name, status)) return status;
  Scenario = scenario.Scenario;
  if ((request.Picture || request.SpaceTime || request.Video) && !CanDraw(status)) return status;

  TOutputs outputs;
  TOutputFile eventsFile, traceFile, pictureFile, spaceTimeFile, crossingsFile, csvFile, videoFile, saveFile;
  if (!outputs.Open(request.Events, eventsFile, status) || !outputs.Open(request.Trace, traceFile, status) ||
      !outputs.Open(request.Picture, pictureFile, status) || !outputs.Open(request.SpaceTime, spaceTimeFile, status) ||
      !outputs.Open(request.Crossings, crossingsFile, status) || !outputs.Open(request.Csv, csvFile, status) ||
      !outputs.Open(request.Video, videoFile, status) || !outputs.Open(request.SaveScenario, saveFile, status))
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
  if (request.SaveScenario)
    saveFile.Write(ScenarioFileText(report.Scenario, {report.Length, std::nullopt, report.Ticks, report.Seed,
                                                      report.Detectors, report.LengthChanges}));
  // Vehicles passing through each other are worth a word, though the run did what was asked.
  if (!outputs.Commit(OverlapWarnings(report), request.Json ? RunJson(report) : RunTable(report), status))
    return status;
  return Finish(0);
}
