#pragma once
// The simulation core without a window: what RUN does to the lanes, for the
// companion tool and the tests. The profiles must have been built (BuildProfiles).
#include <cstdint>

// Sets up both lanes for one train length (1..10) as a run starts: the run constants,
// the palette, both train lengths and the fleet.
void SetUpLanes(int32_t trainLength);

// Simulates one tick: the lane-1 pass, then the lane-2 pass.
void SimulateTick(int32_t tick);
