#pragma once
// A vehicle's state as tests read it: the index of its flag in the order the states follow
// one another (Forming 0 .. Splitting 4), -1 when none is set, and how many flags are set.
#include "sim/state.h"

inline int StateOf(const TVehicle& v) {
  return v.Forming ? 0 : v.Accelerating ? 1 : v.Cruising ? 2 : v.Braking ? 3 : v.Splitting ? 4 : -1;
}

inline int FlagCount(const TVehicle& v) { return v.Forming + v.Accelerating + v.Cruising + v.Braking + v.Splitting; }
