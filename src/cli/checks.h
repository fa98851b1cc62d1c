#pragma once
// The options the commands share, checked: each either gives its value or sets the exit
// status of a usage error (or a failure) with its message, and returns false.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/formats.h"
#include "cli/options.h"

// Parses a command's arguments against its declaration.
bool Parse(const TCommandSpec& spec, const std::vector<std::string>& arguments, TArguments& parsed, int& status);

// The file the option names, when it was given.
std::optional<std::string> PathOf(const TArguments& arguments, const char* option);

// A command that draws needs the drawing program; traincmp-cli hands such commands over to
// it before they get here, so this is a program built or started the wrong way.
bool CanDraw(int& status);

// The value of the option `name` as a whole number in lo..hi; otherwise a usage error that
// says what it `must` be ("a whole number from 1 to 10").
bool WholeOption(const TArguments& arguments, const char* name, int64_t lo, int64_t hi, const std::string& must,
                 const char* command, int32_t& value, int& status);

// The ticks of --ticks, 1 to 5000; the whole run when it is not given.
std::optional<int32_t> TicksOption(const TArguments& arguments, const char* command, int& status);

// The detectors of --detector (ascending, each once), or the default set; false with the
// status set on bad usage.
bool DetectorsOption(const TArguments& a, const char* command, std::vector<int32_t>& detectors, int& status);

// The format of a picture file from its name; exit 2 naming the accepted ones otherwise.
bool PictureFormat(const std::optional<std::string>& path, const char* option, const char* command,
                   TFigureFormat& format, int& status);
