// The simulation core on its own: a plain program that links only the tables, the core
// and its base (no Qt, no display), sets up a run as the window does through its set-up
// interface, and drives it to the end. It checks what a whole run must show, and that the
// passes' reports account for every change of state.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/random.h"
#include "kinematics/profiles.h"
#include "sim/driver.h"
#include "sim/fleet.h"
#include "sim/lanes.h"
#include "sim/state.h"
#include "sim/units.h"

namespace {

int Failures = 0;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "FAIL: %s\n", what);
  ++Failures;
}

// A stand-in for the window: a train-length control at 4, an echo and a message point.
class TFakeWindow final : public TSetUpWindow {
 public:
  int32_t Reads = 0, Shown = 0, Messages = 0;
  int32_t TrainLengthSetting() override {
    ++Reads;
    return 4;
  }
  void ShowTrainLength(int32_t length) override { Shown = length; }
  void ProcessMessages() override {
    ++Messages;
    // The user moves the control during the message point: lane 2 follows, lane 1 keeps 4.
    TrainLen2 = 2;
  }
};

}  // namespace

// The rows of the gap table a run reads, built one by one as a run builds them in a fresh
// process (their tails, never written, still zero), against the whole build.
void RowsBuiltOnDemandAreThoseOfTheWholeBuild() {
  static long double rows[10][ProfileSteps + 1];
  int32_t ends[10];
  SetManoeuvreConstants();
  const uint32_t builds = ProfileBuilds;
  for (int32_t d = 9; d >= 0; --d) {
    const long double* row = EnsureGapRow(9 * d);
    std::memcpy(rows[d], row, sizeof rows[d]);
    ends[d] = GapSteps[9 * d];
  }
  Check(ProfileBuilds == builds + 10, "each row is built once, when it is first asked for");
  Check(GapSteps[8] == 0 && GapProfile[8][100] == 0.0L, "rows not asked for are not built");
  BuildProfiles();
  bool same = true;
  for (int32_t d = 0; d <= 9; ++d) {
    same = same && ends[d] == GapSteps[9 * d];
    for (int32_t step = 0; step <= ProfileSteps; ++step)
      same = same && std::memcmp(&rows[d][step], &GapProfile[9 * d][step], 10) == 0;
  }
  Check(same, "rows built on demand have the bits of the whole build");
}

int main() {
  RowsBuiltOnDemandAreThoseOfTheWholeBuild();
  BuildProfiles();
  SetRunConstants();
  SetPalette();
  RandSeed(1);
  TFakeWindow window;
  SetUpFleet(window);
  Check(window.Reads == 2 && window.Shown == 4 && window.Messages == 1, "the set-up reads, echoes, lets messages through");
  Check(TrainLen1 == 4 && Lane1[4].Seat == 4 && Lane1[5].Seat == 1, "lane 1 keeps the length read before the message point");
  Check(TrainLen2 == 2 && Lane2[2].Seat == 1 && Lane2[3].Seat == 0, "lane 2 laid out by the length moved at the message point");

  TState before[MaxLaneCount][VehicleCount + 1];
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t v = 1; v <= VehicleCount; ++v) before[lane][v] = StateOf(Lanes[lane].Vehicles[v]);
  int32_t unreported = 0, brakeStarts = 0;
  for (int32_t t = 1; t <= LastTick; ++t) {
    SimulateTick(t);
    for (int32_t lane = 0; lane < LaneCount; ++lane) {
      const TPassReport& report = *Lanes[lane].Report;
      bool moved[VehicleCount + 1] = {};
      for (int32_t c = 0; c < report.ChangeCount; ++c)
        for (int32_t v = report.Changes[c].First; v <= report.Changes[c].Last; ++v) moved[v] = true;
      for (int32_t v = 1; v <= VehicleCount; ++v) {
        const TState now = StateOf(Lanes[lane].Vehicles[v]);
        if (now != before[lane][v] && !moved[v]) ++unreported;
        before[lane][v] = now;
      }
      brakeStarts += report.BrakeStartCount;
    }
  }
  Check(unreported == 0, "every change of state is in its pass's report");
  Check(brakeStarts > 0, "lane 1 reports trains that start braking");
  int32_t past[MaxLaneCount] = {};
  for (int32_t lane = 0; lane < LaneCount; ++lane)
    for (int32_t v = 1; v <= VehicleCount; ++v) past[lane] += Lanes[lane].Vehicles[v].Pos * MetresPerPixel >= TrackEndMetres;
  Check(past[0] > 100 && past[1] > 100, "both lanes bring vehicles past the end of a whole run");
  Check(Lane1[1].Splitting && Lane2[1].Splitting, "the first trains split before the end");

  if (Failures == 0) std::printf("test_core: a whole run of %d ticks without Qt\n", LastTick);
  return Failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
