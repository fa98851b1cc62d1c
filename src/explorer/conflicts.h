#pragma once
// The conflicts of a tick under the run's safety criterion, found as the summary counts them
// (analysis/measures.h, IsConflict): a vehicle on the track with one ahead whose gap, from
// their positions after the tick's passes, and whose move in the tick make a conflict. And
// what "play until" stops at: a conflict that begins, a gap that falls below a given one.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "analysis/measures.h"
#include "sim/lanes.h"

// The lanes' positions after the passes of a tick, settled (as if every pass had visited every
// vehicle), by lane index and vehicle number.
struct TLanePositions {
  int32_t Tick = -1;  // -1: none held
  std::vector<long double> Pos[MaxLaneCount];
};

// The simulation's positions now, held as those after the passes of `tick`.
void HoldPositions(TLanePositions& held, int32_t tick);

// A vehicle in conflict: its lane index (0, 1) and number; the vehicle ahead is Vehicle - 1.
struct TConflict {
  int32_t Lane, Vehicle;
  bool operator==(const TConflict& o) const { return Lane == o.Lane && Vehicle == o.Vehicle; }
};

// The vehicles in conflict in the tick of `now` (after its passes), `before` holding the tick
// before it, in lane order and from the front, as the summary counts its vehicle-ticks.
std::vector<TConflict> ConflictsOf(const TLanePositions& before, const TLanePositions& now,
                                   const TCriterion& criterion);

// Whether `now` holds a conflict that `before` (the tick before's) does not.
bool ConflictBegins(const std::vector<TConflict>& before, const std::vector<TConflict>& now);

// A vehicle's gap to the one ahead, m, as the trace gives it: for a vehicle on the track that
// has one ahead, none otherwise.
std::optional<long double> GapMetresOf(const TLanePositions& held, int32_t lane, int32_t vehicle);

// What "play until" stops at, in the first tick after the one it starts from.
struct TPlayUntil {
  enum TKind {
    Conflict,     // a vehicle in conflict that was not in the tick before
    GapBelow,     // a gap below GapMetres that was not below it in the tick before
    StateChange,  // the selected vehicle's next change of state (from the events)
  } Kind = Conflict;
  long double GapMetres = 0.0L;
  // GapBelow: of the selected vehicle only (lane 1, 2 and number), else of any vehicle.
  std::optional<std::pair<int32_t, int32_t>> Vehicle;
};

// A search forward for what "play until" stops at: the positions of the tick reached and of
// the tick before it, and what held at the tick reached.
struct TUntilSearch {
  TPlayUntil Until;
  TCriterion Criterion;
  TLanePositions Before, At;
  std::vector<TConflict> Conflicts;       // Conflict: those of At
  std::vector<char> Below[MaxLaneCount];  // GapBelow: per vehicle, whether its gap was below in At
};

// Starts a search at the tick held in `search.At` (`Before` holding the tick before, when there
// is one): what holds there.
void BeginSearch(TUntilSearch& search);
// Takes the simulation's positions now as those of the tick after At's: true when the search
// stops there.
bool SearchStep(TUntilSearch& search);
