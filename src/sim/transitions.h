#pragma once
// Moving a whole train into its next state: every member gets the one state named, in
// one step, and the pass's report notes the change.
#include <cstdint>

#include "sim/reports.h"
#include "sim/state.h"

// The members of the train that ends with vehicle last: the count vehicles ending with
// it, cut at vehicle 1 so that element 0 and everything before the lane stay untouched.
inline int32_t FirstMember(int32_t last, int32_t count) {
  const int32_t first = last - count + 1;
  return first < 1 ? 1 : first;
}

// Sets the state of the members and notes the change; returns the first member.
inline int32_t MoveTrain(TVehicle* lane, TPassReport& report, int32_t last, int32_t count, TState to) {
  const int32_t first = FirstMember(last, count);
  report.AddChange(first, last, StateOf(lane[last]), to);
  for (int32_t m = first; m <= last; ++m) SetState(lane[m], to);
  return first;
}

inline void StartAccelerating(TVehicle* lane, TPassReport& report, int32_t last, int32_t count, int32_t accelEnd) {
  for (int32_t m = MoveTrain(lane, report, last, count, TState::Accelerating); m <= last; ++m) {
    lane[m].Color = Red;
    lane[m].AccelStart = Tick;
    lane[m].AccelEnd = accelEnd;
  }
}

inline void StartCruising(TVehicle* lane, TPassReport& report, int32_t last, int32_t count) {
  for (int32_t m = MoveTrain(lane, report, last, count, TState::Cruising); m <= last; ++m) lane[m].Color = White;
}

inline void StartBraking(TVehicle* lane, TPassReport& report, int32_t last, int32_t count) {
  for (int32_t m = MoveTrain(lane, report, last, count, TState::Braking); m <= last; ++m) {
    lane[m].BrakeStart = Tick;
    lane[m].Color = Blue;
  }
}

inline void StartSplitting(TVehicle* lane, TPassReport& report, int32_t last, int32_t count) {
  for (int32_t m = MoveTrain(lane, report, last, count, TState::Splitting); m <= last; ++m) {
    lane[m].Color = lane[m].HomeColor;
    lane[m].SplitStart = Tick;
  }
}
