#pragma once
// The command line of each command, declared once: its options with their values and
// descriptions, from which both the parser and --help (and the manual page) are made.
#include <string>
#include <vector>

struct TOptionSpec {
  const char* Name;         // long name without the dashes
  const char* Value;        // placeholder of its value ("N", "FILE"); nullptr for a switch
  const char* Description;  // one paragraph, wrapped by the help
  bool Repeatable = false;  // may be given more than once
  const char* Extensions = nullptr;  // file-name extensions its value takes ("csv", "png svg"), for completion
  bool Draws = false;  // its output is drawn, so the command runs in traincmp-cli-draw (main.cpp)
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
