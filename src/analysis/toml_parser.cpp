// toml++'s parser, compiled once into the analysis library from the system's toml++ headers
// (scenario.cpp includes them for the declarations only).
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
