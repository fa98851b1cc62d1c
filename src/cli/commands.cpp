#include "cli/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <set>
#include <utility>
#include <string>

#include <QCommandLineParser>
#include <QFileInfo>

#include "cli/help.h"
#include "cli/output.h"
#include "cli/report.h"
#include "cli/run.h"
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

// Ends by flushing stdout, so that a closed or full output is reported as a failure.
int Finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Error(ExitFailure, "cannot write to standard output");
  return status;
}

// A whole decimal number in lo..hi, digits only.
std::optional<int64_t> WholeNumber(const QString& text, int64_t lo, int64_t hi) {
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (QChar c : text) {
    if (c < QChar('0') || c > QChar('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  if (value < lo || value > hi) return std::nullopt;
  return value;
}

std::optional<uint64_t> Seed(const QString& text) {
  if (text.isEmpty() || text.size() > 20) return std::nullopt;
  for (QChar c : text)
    if (c < QChar('0') || c > QChar('9')) return std::nullopt;
  bool ok = false;
  const qulonglong value = text.toULongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

std::string Quoted(const QString& text) { return "'" + text.toStdString() + "'"; }

// The parser of one command; its arguments are the command line without the program name
// and the command (QCommandLineParser takes the first entry as the program name). An option
// may be given once unless it is listed as repeatable, and --help ends the command line.
bool Parse(QCommandLineParser& parser, const QStringList& arguments, const char* command, int& status,
           const QStringList& repeatable = {}) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOption(QCommandLineOption(QStringList{"h", "help"}));
  if (!parser.parse(arguments)) {
    status = Usage(parser.errorText().toStdString(), command);
    return false;
  }
  if (!parser.positionalArguments().isEmpty()) {
    status = Usage("unexpected argument " + Quoted(parser.positionalArguments().first()), command);
    return false;
  }
  const QStringList names = parser.optionNames();
  for (const QString& name : names)
    if (names.count(name) > 1 && !repeatable.contains(name)) {
      status = Usage("--" + name.toStdString() + " is given more than once", command);
      return false;
    }
  if (parser.isSet("help") && names.last() != "help" && names.last() != "h") {
    status = Usage("nothing may follow --help", command);
    return false;
  }
  return true;
}

// Two options naming one file would overwrite each other, whatever the spelling: through
// a symbolic link to the file or to its folder, or as "-", standard output.
bool DistinctPaths(const std::vector<QString>& paths, const char* command, int& status) {
  std::set<std::string> seen;
  for (const QString& path : paths)
    if (!seen.insert(OutputIdentity(path)).second) {
      status = Usage(path == "-" ? std::string("only one output can go to standard output ('-')")
                                 : "two outputs name the same file " + Quoted(path),
                     command);
      return false;
    }
  return true;
}

// Opens every output before the work starts, so that a path that cannot be written is
// reported at once.
bool OpenOutputs(const std::vector<std::pair<QString, TOutputFile*>>& outputs, int& status) {
  for (const auto& [path, file] : outputs)
    if (!file->Open(path)) {
      status = Error(ExitFailure, file->Error());
      return false;
    }
  return true;
}

bool CommitAll(const std::vector<TOutputFile*>& outputs, int& status) {
  std::string error;
  if (CommitOutputs(outputs, error)) return true;
  status = Error(ExitFailure, error);
  return false;
}

// The summary goes to stdout, or to stderr when an output file is standard output.
void PrintSummary(const std::string& text, bool toStderr) {
  std::fwrite(text.data(), 1, text.size(), toStderr ? stderr : stdout);
}

class TFileSink : public TRunSink {
 public:
  TOutputFile* Events = nullptr;
  TOutputFile* Trace = nullptr;
  void EventLine(const char* line, size_t length) override {
    if (Events) Events->Write(line, length);
  }
  void TraceLine(const char* line, size_t length) override {
    if (Trace) Trace->Write(line, length);
  }
};

uint64_t ClockSeed() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

TRunReport ReportOf(const TRunOptions& options, const TRunResult& result) {
  TRunReport report;
  report.Length = options.Length;
  report.Ticks = options.Ticks;
  report.Seed = options.Seed;
  report.LengthChanges = options.LengthChanges;
  report.Lanes[0] = result.Lanes[0];
  report.Lanes[1] = result.Lanes[1];
  return report;
}

int RunCommand(const QStringList& arguments) {
  const char* command = "run";
  QCommandLineParser parser;
  const QCommandLineOption length("length", "", "N"), ticks("ticks", "", "T"), seed("seed", "", "S"),
      setLength2("set-length2", "", "T:N"), events("events", "", "FILE"), trace("trace", "", "FILE"),
      every("every", "", "E"), picture("picture", "", "FILE"), at("at", "", "T"),
      spaceTime("space-time", "", "FILE"), json("json");
  parser.addOptions({length, ticks, seed, setLength2, events, trace, every, picture, at, spaceTime, json});
  int status = 0;
  if (!Parse(parser, arguments, command, status, {"set-length2"})) return status;
  if (parser.isSet("help")) {
    Print(RunHelp);
    return Finish(0);
  }

  TRunOptions options;
  if (!parser.isSet(length)) return Usage("--length N is required (1 to 10)", command);
  const auto n = WholeNumber(parser.value(length), 1, MaxTrainLength);
  if (!n) return Usage("--length must be a whole number from 1 to 10, not " + Quoted(parser.value(length)), command);
  options.Length = static_cast<int32_t>(*n);
  if (parser.isSet(ticks)) {
    const auto t = WholeNumber(parser.value(ticks), 1, LastTick);
    if (!t) return Usage("--ticks must be a whole number from 1 to 5000, not " + Quoted(parser.value(ticks)), command);
    options.Ticks = static_cast<int32_t>(*t);
  }
  const bool seedGiven = parser.isSet(seed);
  if (seedGiven) {
    const auto s = Seed(parser.value(seed));
    if (!s) return Usage("--seed must be a whole number from 0 to 18446744073709551615, not " + Quoted(parser.value(seed)), command);
    options.Seed = *s;
  }
  for (const QString& change : parser.values(setLength2)) {
    const QStringList parts = change.split(':');
    const auto t = parts.size() == 2 ? WholeNumber(parts[0], 1, LastTick) : std::nullopt;
    const auto m = parts.size() == 2 ? WholeNumber(parts[1], 1, MaxTrainLength) : std::nullopt;
    if (!t || !m)
      return Usage("--set-length2 takes TICK:LENGTH with TICK 1 to 5000 and LENGTH 1 to 10, not " + Quoted(change), command);
    if (*t > options.Ticks)
      return Usage("--set-length2 " + change.toStdString() + " is after the last tick " + std::to_string(options.Ticks), command);
    options.LengthChanges.push_back({static_cast<int32_t>(*t), static_cast<int32_t>(*m)});
  }
  // Applied, and reported, in tick order; changes for one tick keep the order given.
  std::stable_sort(options.LengthChanges.begin(), options.LengthChanges.end(),
                   [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });
  options.Events = parser.isSet(events);
  if (parser.isSet(every) && !parser.isSet(trace)) return Usage("--every needs --trace FILE", command);
  if (parser.isSet(trace)) {
    options.TraceEvery = 100;
    if (parser.isSet(every)) {
      const auto e = WholeNumber(parser.value(every), 1, LastTick);
      if (!e) return Usage("--every must be a whole number from 1 to 5000, not " + Quoted(parser.value(every)), command);
      options.TraceEvery = static_cast<int32_t>(*e);
    }
  }
  if (parser.isSet(at) && !parser.isSet(picture)) return Usage("--at needs --picture FILE.png", command);
  if (parser.isSet(picture)) {
    options.PictureAt = options.Ticks;
    if (parser.isSet(at)) {
      const auto t = WholeNumber(parser.value(at), 0, options.Ticks);
      if (!t)
        return Usage("--at must be a whole number from 0 to the last tick " + std::to_string(options.Ticks) + ", not " +
                         Quoted(parser.value(at)), command);
      options.PictureAt = static_cast<int32_t>(*t);
    }
  }
  options.SpaceTime = parser.isSet(spaceTime);

  std::vector<std::pair<QString, TOutputFile*>> wanted;
  TOutputFile eventsFile, traceFile, pictureFile, spaceTimeFile;
  for (const auto& [option, file] : {std::pair{&events, &eventsFile}, std::pair{&trace, &traceFile},
                                     std::pair{&picture, &pictureFile}, std::pair{&spaceTime, &spaceTimeFile}})
    if (parser.isSet(*option)) wanted.emplace_back(parser.value(*option), file);
  std::vector<QString> paths;
  for (const auto& w : wanted) paths.push_back(w.first);
  if (!DistinctPaths(paths, command, status)) return status;
  if (!OpenOutputs(wanted, status)) return status;
  std::vector<TOutputFile*> files;
  bool summaryToStderr = false;
  for (const auto& w : wanted) {
    files.push_back(w.second);
    summaryToStderr = summaryToStderr || w.second->IsStandardOutput();
  }

  if (!seedGiven) options.Seed = ClockSeed();
  TFileSink sink;
  if (options.Events) {
    sink.Events = &eventsFile;
    eventsFile.Write(EventsHeader, std::char_traits<char>::length(EventsHeader));
  }
  if (options.TraceEvery > 0) {
    sink.Trace = &traceFile;
    traceFile.Write(TraceHeader, std::char_traits<char>::length(TraceHeader));
  }
  const TRunResult result = RunOnce(options, &sink);
  if (options.PictureAt) pictureFile.Write(PngOf(result.Picture));
  if (options.SpaceTime) spaceTimeFile.Write(PngOf(result.SpaceTime));
  if (!CommitAll(files, status)) return status;

  const TRunReport report = ReportOf(options, result);
  PrintSummary(parser.isSet(json) ? RunJson(report) : RunTable(report), summaryToStderr);
  return Finish(0);
}

int CompareCommand(const QStringList& arguments) {
  const char* command = "compare";
  QCommandLineParser parser;
  const QCommandLineOption ticks("ticks", "", "T"), csv("csv", "", "FILE"), json("json");
  parser.addOptions({ticks, csv, json});
  int status = 0;
  if (!Parse(parser, arguments, command, status)) return status;
  if (parser.isSet("help")) {
    Print(CompareHelp);
    return Finish(0);
  }
  TRunOptions options;
  options.Seed = 0;
  if (parser.isSet(ticks)) {
    const auto t = WholeNumber(parser.value(ticks), 1, LastTick);
    if (!t) return Usage("--ticks must be a whole number from 1 to 5000, not " + Quoted(parser.value(ticks)), command);
    options.Ticks = static_cast<int32_t>(*t);
  }
  TOutputFile csvFile;
  if (parser.isSet(csv) && !OpenOutputs({{parser.value(csv), &csvFile}}, status)) return status;

  std::vector<TRunReport> reports;
  std::string failure;
  if (!RunEveryLength(options.Ticks, options.Seed, reports, failure)) return Error(ExitFailure, failure);
  if (parser.isSet(csv)) {
    csvFile.Write(CompareCsv(reports));
    if (!CommitAll({&csvFile}, status)) return status;
  }
  PrintSummary(parser.isSet(json) ? CompareJson(reports) : CompareTable(reports), csvFile.IsStandardOutput());
  return Finish(0);
}

int ProfilesCommand(const QStringList& arguments) {
  const char* command = "profiles";
  QCommandLineParser parser;
  const QCommandLineOption csv("csv", "", "FILE"), checksum("checksum");
  parser.addOptions({csv, checksum});
  int status = 0;
  if (!Parse(parser, arguments, command, status)) return status;
  if (parser.isSet("help")) {
    Print(ProfilesHelp);
    return Finish(0);
  }
  TOutputFile csvFile;
  if (parser.isSet(csv) && !OpenOutputs({{parser.value(csv), &csvFile}}, status)) return status;
  EnsureProfilesBuilt();
  if (parser.isSet(csv)) {
    WriteProfilesCsv([&](const std::string& text) { csvFile.Write(text); });
    if (!CommitAll({&csvFile}, status)) return status;
  }
  if (parser.isSet(checksum))
    for (const std::string& line : ChecksumLines()) PrintSummary(line + "\n", csvFile.IsStandardOutput());
  if (!parser.isSet(csv) && !parser.isSet(checksum)) WriteProfilesCsv(Print);
  return Finish(0);
}

}  // namespace

int RunCommandLine(const QStringList& arguments) {
  if (arguments.size() < 2) return Usage("no command given; the commands are run, compare and profiles", nullptr);
  const QString command = arguments[1];
  const bool helpOrVersion = command == "-h" || command == "--help" || command == "help" || command == "-v" ||
                             command == "--version";
  if (helpOrVersion && arguments.size() > 2)
    return Usage("nothing may follow " + command.toStdString() + " (" + Quoted(arguments[2]) + " was given)", nullptr);
  if (command == "-h" || command == "--help" || command == "help") {
    Print(MainHelp);
    return Finish(0);
  }
  if (command == "-v" || command == "--version") {
    Print(std::string("traincmp-cli ") + TRAINCMP_VERSION + "\n");
    return Finish(0);
  }
  // The command's parser sees "traincmp-cli COMMAND" as its program name.
  QStringList rest = arguments.mid(1);
  rest[0] = arguments[0] + " " + command;
  if (command == "run") return RunCommand(rest);
  if (command == "compare") return CompareCommand(rest);
  if (command == "profiles") return ProfilesCommand(rest);
  if (command.startsWith('-')) return Usage("unknown option " + Quoted(command) + "; a command comes first", nullptr);
  return Usage("unknown command " + Quoted(command) + "; the commands are run, compare and profiles", nullptr);
}
