// The programs' table of lanes with one more entry: lane 3 runs lane 2's rule (whose 3.5 m/s
// slow-down is baked into its tables) on storage of its own, drawn between the rows' lines
// at 40, and keeps its set-up train length where lane 2 follows a run's length changes.
// The tests link the companion with this table in place of src/sim/lane_table.cpp.
#include "sim/lanes.h"
#include "sim/state.h"

TPassReport Lane1Report;
TPassReport Lane2Report;

namespace {
TVehicle Lane3[VehicleCount + 1];
TPassReport Lane3Report;
TDeferral Lane3Deferral;
long double Speed3;
int32_t BrakePoint3[VehicleCount + 1];
int32_t TrainLen3;
}  // namespace

const TLane Lanes[] = {
    {1, "followers close up behind a leader at 8 m/s", Lane1, MoveLane1, &Lane1Report, &Lane1Deferral, &Lane1Moves,
     &Speed1, BrakePoint1, &TrainLen1, false, 1, Lane1HomeColor, Lane1Offset, "close up behind a leader"},
    {2, "every vehicle slows to 3.5 m/s to close up", Lane2, MoveLane2, &Lane2Report, &Lane2Deferral, &Lane2Moves,
     &Speed2, BrakePoint2, &TrainLen2, true, 0, Lane2HomeColor, Lane2Offset, "slow to 3.5 m/s"},
    {3, "lane 2's rule at a length of its own", Lane3, MoveLane2, &Lane3Report, &Lane3Deferral, &Lane2Moves,
     &Speed3, BrakePoint3, &TrainLen3, false, 0, Lane2HomeColor, 40, "lane 2's rule, fixed length"},
};
extern const int32_t LaneCount = static_cast<int32_t>(sizeof Lanes / sizeof Lanes[0]);
static_assert(sizeof Lanes / sizeof Lanes[0] == 3 && 3 <= MaxLaneCount, "the three-lane table has three lanes");
