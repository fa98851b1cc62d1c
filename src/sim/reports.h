#pragma once
// What a lane's pass did in the current tick, for whoever records or draws it: the trains
// it moved into another state, and (lane 1) the trains that started braking with their
// numbers and braking points. Each pass empties its report as it starts and fills fixed
// arrays, so nothing is allocated during a run. The passes themselves never draw.
#include <climits>
#include <cstdint>
#include <cstring>

#include "sim/state.h"

// One train moved on: vehicles First..Last were set to To by the rule of vehicle Last,
// which was in state From just before. A vehicle can be moved several times in one tick.
struct TStateChange {
  int32_t First, Last;
  TState From, To;
};

// A train that started braking: its number and its braking point in whole metres.
struct TBrakeStart {
  int32_t TrainNo;
  int32_t Point;
};

// A visit makes at most one change of each of the four kinds, and each visit may start
// one train braking: the arrays hold every pass there can be.
constexpr int32_t MaxStateChanges = 4 * VehicleCount;

// What a pass did to the position of every vehicle it visited, for a recorder that asks for
// it (TPassReport::Log): what it computed anyway, handed over so that the recorder need not
// read every extended position again. Vehicle i's position before the pass, bit for bit, and
// as doubles its position after it and its move (the position after less the one before,
// in extended precision, then rounded). Written only by the passes of tick Tick, for the
// vehicles they visited (those they did not defer, sim/deferral.h).
struct TMoveLog {
  int32_t Tick = INT32_MIN;
  // What the recorder reads in this tick: nothing of vehicles 1..Leave (not even as the one ahead
  // of a vehicle it reads), and nothing of vehicle v up to and including tick UnreadUntil[v] (null:
  // it reads every other vehicle), where a vehicle is read with the one ahead of it (its gap). The passes may
  // leave such vehicles unvisited and not logged where their moves are constant (sim/deferral.h);
  // their Pos is then settled exactly wherever it is asked for (SettledPos, SettleQueues).
  int32_t Leave = 0;
  const int32_t* UnreadUntil = nullptr;
  long double Prior[VehicleCount + 1];
  double Pos[VehicleCount + 1];
  double Move[VehicleCount + 1];
};

// to = x rounded to a double, stored straight from the x87 register that holds it (the
// compiler's conversion goes through the stack and an SSE register, which costs a visit of the
// pass more than its addition does).
inline void StoreRounded(double& to, long double x) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
  __asm__("fstl %0" : "=m"(to) : "t"(x));
#else
  to = static_cast<double>(x);
#endif
}

// A visited vehicle's advance, v.Pos = v.Pos + speed, noted in the log when there is one.
// The sum is the same addition either way; the log only reads its operands and its result.
template <bool Logged>
inline void AdvanceVehicle(TVehicle& v, long double speed, TMoveLog* log, int32_t i) {
  if constexpr (Logged) {
    std::memcpy(&log->Prior[i], &v.Pos, sizeof(long double));
    const long double before = v.Pos;
    const long double after = before + speed;
    v.Pos = after;
    const long double move = after - before;
    StoreRounded(log->Pos[i], after);
    StoreRounded(log->Move[i], move);
  } else {
    v.Pos = v.Pos + speed;
  }
}

struct TPassReport {
  // Set by a recorder that wants every visited vehicle's move (above); the window sets none.
  TMoveLog* Log = nullptr;
  int32_t ChangeCount = 0;
  TStateChange Changes[MaxStateChanges];
  int32_t BrakeStartCount = 0;
  TBrakeStart BrakeStarts[VehicleCount];

  void Clear() {
    ChangeCount = 0;
    BrakeStartCount = 0;
  }
  void AddChange(int32_t first, int32_t last, TState from, TState to) {
    if (ChangeCount < MaxStateChanges) Changes[ChangeCount++] = TStateChange{first, last, from, to};
  }
  void AddBrakeStart(int32_t trainNo, int32_t point) {
    if (BrakeStartCount < VehicleCount) BrakeStarts[BrakeStartCount++] = TBrakeStart{trainNo, point};
  }
};
