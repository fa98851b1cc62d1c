#pragma once
// Where a run is heading: each train's smallest gap against its train number, the straight line
// fitted to the later trains, and the vehicle at which that line reaches a criterion. A run of a
// few thousand ticks sees a few dozen trains; the line says what the fleet's later trains would
// meet if the run went on as it did.
#include <cstdint>
#include <optional>
#include <vector>

struct TGapTrend {
  int32_t Trains = 0;                 // the trains fitted
  std::optional<double> Slope, AtZero;  // m per train, and the line's value at train 0 (m)
  int32_t Train = 0;    // the first train (from 1) at which the line is below the criterion; 0 none
  int32_t Vehicle = 0;  // its first vehicle (0: none, or beyond the fleet)
};

// The fit of `gaps` (train t's smallest gap, m, at index t - 1; NaN for a train without one):
// least squares over the later half of the trains with a gap (every one of them when there are
// fewer than six, none when fewer than three: the first trains start from an empty line and
// keep their gaps a while). The projection is to `below` m: the first train n at which the line
// is below it, and that train's first vehicle: `firsts[n - 1]` for a train of the run, and for a
// later one counted on from the run's last train in trains of `length`; 0 beyond `fleet`.
TGapTrend GapTrendOf(const std::vector<double>& gaps, const std::vector<int32_t>& firsts, int32_t length,
                     int32_t fleet, double below);
