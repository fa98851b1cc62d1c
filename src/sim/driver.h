#pragma once
// The simulation core without a window: what RUN does to the lanes, for the
// companion tool and the tests. The profiles must have been built (BuildProfiles).
#include <cstdint>

// Sets up both lanes for one train length (1..10) as a run starts: the run constants,
// the palette, both train lengths and the fleet.
void SetUpLanes(int32_t trainLength);

// The passes of every lane in the table's order, for the tick in Tick.
void MoveLanes();

// Simulates one tick: sets Tick, then the passes of every lane.
void SimulateTick(int32_t tick);
