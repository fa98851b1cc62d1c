// The table of lanes of the programs: everything a lane has, each entry pointing at the
// storage the window's design names (Lane1, Speed1, BrakePoint1, TrainLen1 ...). A further
// lane is one more entry here (and MaxLaneCount in sim/lanes.h); a further rule, one more rule
// file that the pass driver runs (sim/pass.h).
#include "sim/lanes.h"
#include "sim/state.h"

TPassReport Lane1Report;
TPassReport Lane2Report;

const TLane Lanes[] = {
    {1, "followers close up behind a leader at 8 m/s", Lane1, MoveLane1, &Lane1Report, &Lane1Deferral, &Lane1Moves,
     &Speed1, BrakePoint1, &TrainLen1, false, 1, Lane1HomeColor, Lane1Offset, "close up behind a leader"},
    {2, "every vehicle slows to 3.5 m/s to close up", Lane2, MoveLane2, &Lane2Report, &Lane2Deferral, &Lane2Moves,
     &Speed2, BrakePoint2, &TrainLen2, true, 0, Lane2HomeColor, Lane2Offset, "slow to {slow_mps} m/s"},
};
extern const int32_t LaneCount = static_cast<int32_t>(sizeof Lanes / sizeof Lanes[0]);
static_assert(sizeof Lanes / sizeof Lanes[0] <= MaxLaneCount, "more lanes than the per-lane storage has room for");
