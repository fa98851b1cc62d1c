#pragma once
// The command line of each command, declared once: its options with their values,
// descriptions and rules (kind, range, unit, what they need), from which the parser, the
// checker (checks.h), --help, the manual page and the completion are made.
#include <cstdint>
#include <string>
#include <vector>

// What an option's value is, and so how the checker (checks.h) reads it and what its
// messages say. A switch takes no value (its Value is nullptr) and has no kind.
enum class TKind {
  Own,           // read and checked by the command's own rules between options
  Whole,         // a whole number from Lo to Hi
  Seed,          // any whole number that fits 64 bits
  Lane,          // the number of one of the lanes
  Tick,          // a tick from Lo to the run's last tick
  WholeList,     // whole numbers from Lo to Hi, each once, separated by commas
  WholeRange,    // A:B, whole numbers with Lo <= A <= B <= Hi
  DecimalRange,  // A:B, decimals with Lo <= A < B <= Hi
  File,          // the name of a file it writes
  Figure,        // the name of a picture file, whose extension gives its format
  Video,         // the name of a video file, whose extension gives its format
};

// The upper limit of a number that is the run's last tick, or the run's seconds: known only
// once the run's length is, so the command checks it.
constexpr int64_t ThroughTheRun = -1;

struct TOptionSpec {
  const char* Name;         // long name without the dashes
  const char* Value;        // placeholder of its value ("N", "FILE"); nullptr for a switch
  const char* Description;  // one paragraph, wrapped by the help; {range} stands for RangeText
  bool Repeatable = false;  // may be given more than once
  const char* Extensions = nullptr;  // file-name extensions its value takes ("csv", "png svg"), for completion
  bool Draws = false;  // its output is drawn, so the command runs in traincmp-cli-draw (main.cpp)
  TKind Kind = TKind::Own;
  int64_t Lo = 0, Hi = 0;        // the range of a number, of each number of a list and of both ends of A:B
  const char* Unit = nullptr;    // what a number counts, as its messages name it: "ticks", "train lengths"
  const char* Needs = nullptr;   // the options it needs, one of them, as its message names them: "--trace FILE"
  bool Required = false;         // the command cannot run without it
  int32_t MostGiven = 0;         // a repeatable option: how many times at most, 0 for no limit

  // The rules above, set where the table declares the option (command_tables.cpp):
  // TOptionSpec{"every", "E", "..."}.Whole(1, LastTick).Needing("--trace FILE").
  TOptionSpec Number(TKind kind, int64_t lo, int64_t hi, const char* unit = nullptr) const {
    return With([&](TOptionSpec& o) { o.Kind = kind; o.Lo = lo; o.Hi = hi; o.Unit = unit; });
  }
  TOptionSpec Whole(int64_t lo, int64_t hi, const char* unit = nullptr) const { return Number(TKind::Whole, lo, hi, unit); }
  TOptionSpec Is(TKind kind) const { return With([&](TOptionSpec& o) { o.Kind = kind; }); }
  TOptionSpec Needing(const char* needs) const { return With([&](TOptionSpec& o) { o.Needs = needs; }); }
  TOptionSpec MustBeGiven() const { return With([](TOptionSpec& o) { o.Required = true; }); }
  TOptionSpec AtMost(int32_t times) const { return With([&](TOptionSpec& o) { o.MostGiven = times; }); }
  // Whether a number is within Lo..Hi, for an option whose upper limit is not the run's.
  bool Takes(int64_t value) const { return value >= Lo && value <= Hi; }
  template <class Change>
  TOptionSpec With(Change change) const {
    TOptionSpec o = *this;
    change(o);
    return o;
  }
};

struct TCommandSpec {
  const char* Name;      // "run"
  const char* Summary;   // one line, for the overview of the commands
  const char* Synopsis;  // what follows "traincmp-cli" on the usage line
  const char* Description;
  std::vector<TOptionSpec> Options;
  std::string (*Details)();  // definitions after the options, or nullptr
  const char* Examples;      // one command per line
};

// The options of one command as the user gave them. Each value option given once at
// most, unless repeatable; --help given last if at all; no positional arguments.
class TArguments {
 public:
  bool Has(const char* name) const;
  std::string Value(const char* name) const;
  std::vector<std::string> Values(const char* name) const;
  bool Help() const { return Help_; }

 private:
  friend bool ParseArguments(const TCommandSpec&, const std::vector<std::string>&, TArguments&, std::string&);
  std::vector<std::pair<std::string, std::string>> Given_;  // option name, value (empty for a switch)
  bool Help_ = false;
};

// Parses the arguments that follow the command's name; false with `error` set on bad usage.
bool ParseArguments(const TCommandSpec& spec, const std::vector<std::string>& arguments, TArguments& parsed,
                    std::string& error);

// The declaration of the option `name` of a command; nullptr when it has none.
const TOptionSpec* OptionOf(const TCommandSpec& spec, const std::string& name);

// The range of an option's value as the help and its messages write it: "1 to 10", "1 or 2",
// "1 <= A <= B <= 1000", "0 to the last tick"; `high`, when given, in place of its upper limit
// ("the last tick 700").
std::string RangeText(const TOptionSpec& option);
std::string RangeText(const TOptionSpec& option, const std::string& high);
// Its upper limit alone: "5000", "the last tick".
std::string HighText(const TOptionSpec& option);

// A value as messages quote it: 'value'.
std::string Quoted(const std::string& text);

// The --help text of a command, made from its declaration.
std::string HelpOf(const TCommandSpec& spec);

// The width Wrapped() fills. The manual page generator lifts it, so that each paragraph
// comes out on one line and the formatter wraps it.
extern int WrapWidth;

// `text` wrapped to WrapWidth columns (80), every line indented by `indent` spaces except the first,
// which starts at column `first`.
std::string Wrapped(const std::string& text, int indent, int first);
