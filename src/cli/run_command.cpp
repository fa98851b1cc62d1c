// The command `run`: one run of both lanes, with its summary and the files asked for.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "analysis/drawing.h"
#include "analysis/formats.h"
#include "analysis/provenance.h"
#include "analysis/report.h"
#include "analysis/run.h"
#include "analysis/scenario_file.h"
#include "frontend/checks.h"
#include "cli/command_outputs.h"
#include "cli/commands.h"
#include "frontend/command_tables.h"
#include "frontend/options.h"
#include "analysis/output.h"
#include "cli/progress.h"
#include "frontend/scenario_options.h"
#include "frontend/status.h"
#include "frontend/values.h"
#include "sim/units.h"

namespace {

class TFileSink : public TCsvRunSink {
 public:
  TOutputFile* Events = nullptr;
  TOutputFile* Trace = nullptr;
  TOutputFile* Crossings = nullptr;

 private:
  void EventLine(const char* line, size_t length) override {
    if (Events) Events->Write(line, length);
  }
  void TraceLine(const char* line, size_t length) override {
    if (Trace) Trace->Write(line, length);
  }
  void CrossingLine(const char* line, size_t length) override {
    if (Crossings) Crossings->Write(line, length);
  }

 public:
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

// The length a video has when --frame-every is not given.
constexpr int32_t VideoSeconds = 60;

// The options of `run` checked in turn, each as its declaration says, with the rules
// between them where they fall: which of several problems is reported depends on it.
TOutcome ValidateRun(const TArguments& a, TRunRequest& request) {
  const char* command = RunSpec.Name;
  TRunOptions& options = request.Options;
  if (TOutcome failure = CheckOptions(RunSpec, a, {"length", "ticks", "seed"})) return failure;
  options.Length = WholeOf(a, "length", 0);
  options.Ticks = WholeOf(a, "ticks", LastTick);
  request.SeedGiven = a.Has("seed");
  if (request.SeedGiven) options.Seed = *Seed(a.Value("seed"));
  if (TOutcome failure = LengthChangesOf(a, options.Ticks, command, options.LengthChanges)) return failure;

  if (TOutcome failure = CheckOptions(RunSpec, a, {"detector"})) return failure;
  if (a.Has("detector")) options.Detectors = WholesOf(a, "detector");
  if (TOutcome failure = CheckNeeds(RunSpec, a, {"annotate", "every", "on-track", "lane", "vehicles", "fps",
                                                  "frame-every", "yuv444"}))
    return failure;
  // The window of ticks of the trace and the video.
  if (TOutcome failure = CheckOptions(RunSpec, a, {"from", "to"}, options.Ticks)) return failure;
  const int32_t from = WholeOf(a, "from", 1), to = WholeOf(a, "to", options.Ticks);
  if (from > to) return UsageError("--from is after --to", command);
  if (TOutcome failure = CheckOptions(RunSpec, a,
                                      {"every", "lane", "vehicles", "video", "fps", "frame-every", "at", "time",
                                       "distance", "picture", "space-time"},
                                      options.Ticks))
    return failure;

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
  options.Events = request.Events.has_value();
  options.Crossings = request.Crossings.has_value();
  if (request.Trace) {
    TTraceFilter& trace = options.Trace;
    trace.Every = WholeOf(a, "every", 100);
    trace.From = from;
    trace.To = to;
    trace.OnTrackOnly = a.Has("on-track");
    trace.Lane = WholeOf(a, "lane", trace.Lane);
    if (a.Has("vehicles")) std::tie(trace.FirstVehicle, trace.LastVehicle) = WholeRangeOf(a, "vehicles");
  }
  if (request.Video) {
    request.VideoFormat = *VideoFormatOf(*request.Video);
    if (a.Has("yuv444")) request.VideoColour = TVideoColour::Full444;
    request.Fps = WholeOf(a, "fps", request.Fps);
    TFrameTicks& frames = options.Frames;
    frames.From = from;
    frames.To = to;
    // Without --frame-every, the whole window of ticks in about a minute at the frame rate.
    const int64_t wanted = static_cast<int64_t>(VideoSeconds) * request.Fps;
    frames.Every = WholeOf(a, "frame-every",
                           static_cast<int32_t>(std::max<int64_t>(1, (to - from + 1 + wanted / 2) / wanted)));
  }
  if (request.Picture) options.PictureAt = WholeOf(a, "at", options.Ticks);
  options.SpaceTime = request.SpaceTime.has_value();
  if (a.Has("time")) options.SpaceTimeTime = DecimalRangeOf(a, "time");
  if (a.Has("distance")) options.SpaceTimeDistance = DecimalRangeOf(a, "distance");
  if (request.Picture) request.PictureFormat = *FigureFormatOf(*request.Picture);
  if (request.SpaceTime) request.SpaceTimeFormat = *FigureFormatOf(*request.SpaceTime);

  TNamedOutputs outputs;
  for (const auto& [option, path] :
       {std::pair("events", &request.Events), {"trace", &request.Trace}, {"picture", &request.Picture},
        {"space-time", &request.SpaceTime}, {"crossings", &request.Crossings}, {"csv", &request.Csv},
        {"video", &request.Video}, {"save-scenario", &request.SaveScenario}})
    if (*path) outputs.emplace_back(option, **path);
  return DistinctOutputs(outputs, true, command, PathOf(a, "scenario"));
}
}  // namespace

TOutcome RunCommand(const std::vector<std::string>& arguments) {
  TArguments parsed;
  TRunRequest request;
  TScenarioRequest scenario;
  if (TOutcome failure = ParseWithScenario(RunSpec, arguments, {"length", "ticks", "seed", "detectors", "set_length2", "min_gap_m", "min_time_gap_s"},
                                           parsed, scenario))
    return failure;
  if (parsed.Help()) {
    Print(HelpOf(RunSpec));
    return Finished();
  }
  if (TOutcome failure = ValidateRun(parsed, request)) return failure;
  if (TOutcome failure = CriterionOptions(parsed, RunSpec.Name, request.Options.Criterion)) return failure;
  int32_t longest = request.Options.Length;
  for (const TLengthChange& c : request.Options.LengthChanges) longest = std::max(longest, c.Length);
  if (TOutcome failure = ScenarioFits(scenario.Scenario, request.Options.Ticks, longest, RunSpec.Name, &scenario))
    return failure;
  // A trace of vehicles the fleet does not have would be its header alone.
  if (const TTraceFilter& trace = request.Options.Trace; request.Trace && trace.FirstVehicle > scenario.Scenario.Vehicles)
    return UsageError("--vehicles " + parsed.Value("vehicles") + " names no vehicle of the fleet, vehicles 1 to " +
                          std::to_string(scenario.Scenario.Vehicles),
                      RunSpec.Name);
  {
    TSweep described;
    described.Scenario = scenario.Scenario;
    described.Ticks = request.Options.Ticks;
    described.Criterion = request.Options.Criterion;
    SetProvenance(parsed, described);
  }
  if (request.Picture || request.SpaceTime || request.Video)
    if (TOutcome failure = CanDraw()) return failure;

  TOutputs outputs;
  TOutputFile eventsFile, traceFile, pictureFile, spaceTimeFile, crossingsFile, csvFile, videoFile, saveFile;
  for (const auto& [path, file] :
       {std::pair(&request.Events, &eventsFile), {&request.Trace, &traceFile}, {&request.Picture, &pictureFile},
        {&request.SpaceTime, &spaceTimeFile}, {&request.Crossings, &crossingsFile}, {&request.Csv, &csvFile},
        {&request.Video, &videoFile}, {&request.SaveScenario, &saveFile}})
    if (TOutcome failure = outputs.Open(*path, *file)) return failure;
  // The encoder is set up before the run too, so that a missing one is reported at once.
  std::optional<TProgress> videoProgress;
  if (request.Video) {
    std::string error;
    if (!Drawing->OpenVideo(request.VideoFormat, request.VideoColour, request.Fps, error))
      return Failure("video " + *request.Video + ": " + error);
    videoProgress.emplace("video " + *request.Video, "frames", request.Options.Frames.Count());
  }

  TRunOptions& options = request.Options;
  options.Scenario = scenario.Scenario;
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
      return Failure("video " + *request.Video + ": " + sink.VideoError);
    }
    videoProgress->End();
    videoFile.Write(bytes);
  }
  const TRunReport report = ReportOf(options, result);
  if (request.Picture) pictureFile.Write(Drawing->TrackFigure(request.PictureFormat, request.Annotate));
  if (request.SpaceTime) spaceTimeFile.Write(Drawing->SpaceTimeFigure(request.SpaceTimeFormat, result.SpaceTime));
  if (request.Csv) csvFile.Write(SummaryCsv({report}));
  if (request.SaveScenario) {
    TScenarioRun run = ScenarioRunOf(options);
    if (parsed.Has("min-gap-m")) run.MinGapM = parsed.Value("min-gap-m");
    if (parsed.Has("min-time-gap-s")) run.MinTimeGapS = parsed.Value("min-time-gap-s");
    saveFile.Write(ScenarioFileText(report.Scenario, run));
  }
  // Vehicles passing through each other are worth a word, though the run did what was asked.
  if (TOutcome failure = outputs.Commit(OverlapWarnings(report), request.Json ? RunJson(report, &Provenance) : RunTable(report)))
    return failure;
  return Finished();
}
