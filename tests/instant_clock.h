#pragma once
// A clock for the window's runs that takes no real time: every pause of the wait moves it
// on by one millisecond. While an InstantTicks lives, runs use it; the ticks, their order
// and their waits in clock readings are those of a paced run.
#include <cstdint>

#include "app/pacing.h"

namespace InstantClock {
inline int32_t Now = 0;
inline int32_t Read() { return Now; }
inline void Pause() { ++Now; }
}  // namespace InstantClock

class InstantTicks {
 public:
  InstantTicks() : Saved_(TickClock) { TickClock = TTickClock{InstantClock::Read, InstantClock::Pause}; }
  ~InstantTicks() { TickClock = Saved_; }
  InstantTicks(const InstantTicks&) = delete;
  InstantTicks& operator=(const InstantTicks&) = delete;

 private:
  TTickClock Saved_;
};
