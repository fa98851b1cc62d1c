#pragma once
// The simulation core without a window: what RUN does to the lanes, for the
// companion tool and the tests. The profiles must have been built (BuildProfiles, or the
// manoeuvre constants set and every profile but the gap table built: the passes build the
// gap table's rows as they read them).
#include <cstdint>

// Sets up both lanes for one train length (1..10) as a run starts: the run constants,
// the palette, both train lengths and the fleet.
void SetUpLanes(int32_t trainLength);

// The passes of every lane in the table's order, for the tick in Tick. They may leave
// vehicles unvisited (sim/deferral.h), their Pos not yet up to date.
void MoveLanes();

// Brings the Pos of every deferred vehicle of every lane up to date; they stay deferred.
void SettleQueues();

// Simulates one tick: sets Tick, then the passes of every lane, which may leave vehicles
// unvisited. For runs that read positions only through sim/deferral.h, or settle first.
void AdvanceTick(int32_t tick);

// Simulates one tick and leaves every record up to date: AdvanceTick, then SettleQueues.
void SimulateTick(int32_t tick);
