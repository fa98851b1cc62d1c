#pragma once
// Bash completion for traincmp-cli, made from the command and option declarations: the
// commands, the options of each command, and for an option that takes a file the file
// names with the extensions it declares.
#include <string>

std::string BashCompletion();
