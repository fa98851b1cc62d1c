#pragma once
// The manual pages of both programs, as troff for man(1). traincmp-cli(1) is made from the
// companion's own help: its overview, the declarations of its commands and options, and
// the metric definitions, so the page says what --help says. traincmp(1) is the short page
// of the window program.
#include <string>

// `version` is shown in the footer; `date` (YYYY-MM-DD) is the date of that version.
std::string CliManual(const std::string& version, const std::string& date);
std::string WindowManual(const std::string& version, const std::string& date);
