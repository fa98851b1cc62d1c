#pragma once
// The commands of traincmp-cli as declared for the parser and the help, and the overview
// that `traincmp-cli --help` prints.
#include <cstdint>
#include <string>

#include "frontend/options.h"

extern const TCommandSpec RunSpec;
extern const TCommandSpec CompareSpec;
extern const TCommandSpec CapacitySpec;
extern const TCommandSpec ProfilesSpec;
extern const TCommandSpec* const Commands[4];

std::string MainHelp();
