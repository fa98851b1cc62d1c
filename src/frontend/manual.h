#pragma once
// The manual pages of both programs, as troff for man(1). traincmp-cli(1) is made from the
// companion's own help: its overview, the declarations of its commands and options, and
// the metric definitions, so the page says what --help says. traincmp(1) is the short page
// of the window program.
#include <functional>
#include <string>

// `version` is shown in the footer; `date` (YYYY-MM-DD) is the date of that version.
std::string CliManual(const std::string& version, const std::string& date);
std::string WindowManual(const std::string& version, const std::string& date);

// The page of another program that takes options declared as the companion's are: its
// --help (made by `help`) rendered as the companion's command pages are, under a synopsis,
// followed by `sections` (troff) and a SEE ALSO of `seeAlso` (troff).
std::string ProgramManual(const std::string& name, const std::string& version, const std::string& date,
                          const std::string& summary, const std::string& synopsis,
                          const std::function<std::string()>& help, const std::string& sections,
                          const std::string& seeAlso);
