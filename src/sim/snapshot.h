#pragma once
// A run's state between two ticks, kept and put back: every lane of the table of lanes (its
// vehicles, braking points, deferral, carried speed and train length) and the state the lanes
// share (the tick, the fleet's lay-outs, the run constants and the palette). What a pass reads
// besides is formed from the tables, which a run only reads once its scenario is set, and from
// what the pass before saw (the deferral then settles what no longer holds): a run put back on
// the same scenario goes on exactly as it went from the tick kept. A snapshot saved again is
// kept in the same bytes; they are not in a child forked meanwhile (sim/snapshot.cpp).
#include <cstddef>
#include <cstdint>
#include <memory>

class TRunSnapshot {
 public:
  TRunSnapshot();
  ~TRunSnapshot();
  TRunSnapshot(const TRunSnapshot&) = delete;
  TRunSnapshot& operator=(const TRunSnapshot&) = delete;

  // Keeps the lanes and the shared state as they are now, over what was kept before.
  void Save();
  // Puts them back as they were kept (nothing before the first Save).
  void Restore() const;
  // The tick kept (Tick when it was kept).
  int32_t Tick() const;
  // The bytes it holds.
  size_t Bytes() const;

 private:
  struct TState;
  std::unique_ptr<TState> State_;
};
