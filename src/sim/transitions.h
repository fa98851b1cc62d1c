#pragma once
// Moving a whole train into its next state: every member gets the one flag named and
// loses the other four, in one step.
#include <cstdint>

#include "sim/state.h"

enum class TTrainState { Accelerating, Cruising, Braking, Splitting };

inline void SetState(TVehicle& v, TTrainState s) {
  v.Forming = false;
  v.Accelerating = s == TTrainState::Accelerating;
  v.Cruising = s == TTrainState::Cruising;
  v.Braking = s == TTrainState::Braking;
  v.Splitting = s == TTrainState::Splitting;
}

// The members of the train that ends with vehicle last: the count vehicles ending with
// it, cut at vehicle 1 so that element 0 and everything before the lane stay untouched.
inline int32_t FirstMember(int32_t last, int32_t count) {
  const int32_t first = last - count + 1;
  return first < 1 ? 1 : first;
}

inline void StartAccelerating(TVehicle* lane, int32_t last, int32_t count, int32_t accelEnd) {
  for (int32_t m = FirstMember(last, count); m <= last; ++m) {
    SetState(lane[m], TTrainState::Accelerating);
    lane[m].Color = Red;
    lane[m].AccelStart = Tick;
    lane[m].AccelEnd = accelEnd;
  }
}

inline void StartCruising(TVehicle* lane, int32_t last, int32_t count) {
  for (int32_t m = FirstMember(last, count); m <= last; ++m) {
    SetState(lane[m], TTrainState::Cruising);
    lane[m].Color = White;
  }
}

inline void StartBraking(TVehicle* lane, int32_t last, int32_t count) {
  for (int32_t m = FirstMember(last, count); m <= last; ++m) {
    SetState(lane[m], TTrainState::Braking);
    lane[m].BrakeStart = Tick;
    lane[m].Color = Blue;
  }
}

inline void StartSplitting(TVehicle* lane, int32_t last, int32_t count) {
  for (int32_t m = FirstMember(last, count); m <= last; ++m) {
    SetState(lane[m], TTrainState::Splitting);
    lane[m].Color = lane[m].HomeColor;
    lane[m].SplitStart = Tick;
  }
}
