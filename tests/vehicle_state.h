#pragma once
// A vehicle's state as tests read it: the index of its state in the order the states
// follow one another (Forming 0 .. Splitting 4) as the core decodes it, -1 when no flag is
// set, and how many flags are set (the passes keep exactly one).
#include "sim/state.h"

inline int FlagCount(const TVehicle& v) { return v.Forming + v.Accelerating + v.Cruising + v.Braking + v.Splitting; }

inline int StateIndex(const TVehicle& v) { return FlagCount(v) == 0 ? -1 : static_cast<int>(StateOf(v)); }
