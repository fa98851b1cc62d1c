#pragma once
// The options of a command, checked as their declarations describe them (options.h): each
// option given has what it needs, and its value is of its kind and within its range. One
// checker writes every such message; a command calls it for its options in the order it
// checks them, between its own rules, and then reads the values, which are sound.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/formats.h"
#include "analysis/run.h"
#include "frontend/options.h"
#include "frontend/status.h"

// Parses a command's arguments against its declaration.
TOutcome Parse(const TCommandSpec& spec, const std::vector<std::string>& arguments, TArguments& parsed);

// A command that draws needs the drawing program; traincmp-cli hands such commands over to
// it before they get here, so this is a program built or started the wrong way.
TOutcome CanDraw();

// Each of the options `names` that is given has one of the options it needs.
TOutcome CheckNeeds(const TCommandSpec& spec, const TArguments& arguments, std::initializer_list<const char*> names);

// Each of the options `names` in turn: given when it is required, and when given, what it
// needs given and its value sound. `lastTick` is the run's, for the options whose limit is
// the run's last tick or its seconds.
TOutcome CheckOptions(const TCommandSpec& spec, const TArguments& arguments, std::initializer_list<const char*> names,
                      int32_t lastTick = 0);

// The values of checked options.
// The file the option names, when it was given.
std::optional<std::string> PathOf(const TArguments& arguments, const char* option);
// A whole number, or `otherwise` when it is not given.
int32_t WholeOf(const TArguments& arguments, const char* name, int32_t otherwise);
// Every whole number a repeatable option or a list gives, in ascending order.
std::vector<int32_t> WholesOf(const TArguments& arguments, const char* name);
// A range A:B.
std::pair<int32_t, int32_t> WholeRangeOf(const TArguments& arguments, const char* name);
std::pair<double, double> DecimalRangeOf(const TArguments& arguments, const char* name);

// Lane 2's changes of --set-length2 TICK:LENGTH, each within a run of `lastTick` ticks, in tick
// order (changes for one tick in the order given); a usage error of `command` for one that is
// not.
TOutcome LengthChangesOf(const TArguments& arguments, int32_t lastTick, const char* command,
                         std::vector<TLengthChange>& changes);
