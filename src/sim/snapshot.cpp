#include "sim/snapshot.h"

#include <cstring>
#include <memory>
#include <new>
#include <sys/mman.h>

#include "sim/deferral.h"
#include "sim/lanes.h"
#include "sim/state.h"

// One lane's part.
struct TRunSnapshotLane {
  TVehicle Vehicles[VehicleCount + 1];
  int32_t BrakePoints[VehicleCount + 1];
  TDeferral Deferral;
  long double Speed = 0.0L;
  int32_t TrainLen = 0;
};

namespace {
// The lanes' part of a snapshot, mapped apart from the heap and left out of a child forked
// while it is kept: a process that forks while it keeps snapshots (the explorer runs its summary
// in a child) neither copies them into the child nor, as it writes them again, copies them out
// of what it shares with the child. No child reads a snapshot of its parent.
struct TLaneBlock {
  TRunSnapshotLane* Lanes = nullptr;
  size_t Count = 0, Bytes = 0;
  explicit TLaneBlock(size_t count) : Count(count), Bytes(count * sizeof(TRunSnapshotLane)) {
    void* map = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::bad_alloc();
    madvise(map, Bytes, MADV_DONTFORK);
    Lanes = static_cast<TRunSnapshotLane*>(map);
    std::uninitialized_default_construct_n(Lanes, Count);
  }
  ~TLaneBlock() {
    std::destroy_n(Lanes, Count);
    munmap(Lanes, Bytes);
  }
  TLaneBlock(const TLaneBlock&) = delete;
  TLaneBlock& operator=(const TLaneBlock&) = delete;
};
}  // namespace

struct TRunSnapshot::TState {
  std::unique_ptr<TLaneBlock> Lanes;
  int32_t Tick = 0;
  uint32_t FleetLayouts = 0;
  int32_t Spacing = 0, FleetSize = 0, DotRadius = 0, TrackLength = 0;
  long double BrakeMargin = 0.0L;
  TColor Green{}, Lime{}, Olive{}, Silver{}, Black{}, Yellow{};
};

TRunSnapshot::TRunSnapshot() : State_(std::make_unique<TState>()) {}
TRunSnapshot::~TRunSnapshot() = default;

void TRunSnapshot::Save() {
  TState& s = *State_;
  // Kept again over what it held, in the same bytes, for the same number of lanes.
  if (!s.Lanes || s.Lanes->Count != static_cast<size_t>(LaneCount))
    s.Lanes = std::make_unique<TLaneBlock>(static_cast<size_t>(LaneCount));
  for (int32_t l = 0; l < LaneCount; ++l) {
    const TLane& lane = Lanes[l];
    TRunSnapshotLane& kept = s.Lanes->Lanes[l];
    std::memcpy(kept.Vehicles, lane.Vehicles, sizeof kept.Vehicles);
    std::memcpy(kept.BrakePoints, lane.BrakePoints, sizeof kept.BrakePoints);
    kept.Deferral = *lane.Deferral;
    kept.Speed = *lane.Speed;
    kept.TrainLen = *lane.TrainLen;
  }
  s.Tick = ::Tick;
  s.FleetLayouts = ::FleetLayouts;
  s.Spacing = ::Spacing, s.FleetSize = ::FleetSize, s.DotRadius = ::DotRadius, s.TrackLength = ::TrackLength;
  s.BrakeMargin = ::BrakeMargin;
  s.Green = ::Green, s.Lime = ::Lime, s.Olive = ::Olive, s.Silver = ::Silver, s.Black = ::Black, s.Yellow = ::Yellow;
}

void TRunSnapshot::Restore() const {
  const TState& s = *State_;
  if (!s.Lanes) return;  // nothing kept yet
  for (int32_t l = 0; l < LaneCount; ++l) {
    const TLane& lane = Lanes[l];
    const TRunSnapshotLane& kept = s.Lanes->Lanes[l];
    std::memcpy(lane.Vehicles, kept.Vehicles, sizeof kept.Vehicles);
    std::memcpy(lane.BrakePoints, kept.BrakePoints, sizeof kept.BrakePoints);
    *lane.Deferral = kept.Deferral;
    *lane.Speed = kept.Speed;
    *lane.TrainLen = kept.TrainLen;
  }
  ::Tick = s.Tick;
  ::FleetLayouts = s.FleetLayouts;
  ::Spacing = s.Spacing, ::FleetSize = s.FleetSize, ::DotRadius = s.DotRadius, ::TrackLength = s.TrackLength;
  ::BrakeMargin = s.BrakeMargin;
  ::Green = s.Green, ::Lime = s.Lime, ::Olive = s.Olive, ::Silver = s.Silver, ::Black = s.Black, ::Yellow = s.Yellow;
}

int32_t TRunSnapshot::Tick() const { return State_->Tick; }

size_t TRunSnapshot::Bytes() const { return sizeof(TState) + (State_->Lanes ? State_->Lanes->Bytes : 0); }
