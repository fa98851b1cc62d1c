#pragma once
// The capacity of each rule: for each train length, the densest queue (the smallest spacing,
// the largest inflow) from which the rule forms trains through a whole run without a vehicle
// passing the one ahead, found by running every spacing of a range; in one scenario or in
// each point of a grid of them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/scenario.h"
#include "analysis/sweep.h"

// The top of the spacings scanned when no range is given, px.
constexpr int32_t DefaultCapacityTop = 30;

struct TCapacity {
  TScenario Scenario;     // the scenario scanned (its spacing is the scan's, not a parameter)
  int32_t Length = 0;
  int32_t Lane = 0;       // its number
  int32_t Capacity = 0;   // px: it and every larger spacing of the range ran without an overlap; 0 none did
  int32_t Overlapping = 0;  // px: the largest spacing of the range with an overlap; 0 none had one
  int32_t OverlapTick = 0;  // at Overlapping: the first tick with an overlap
  int32_t OverlapVehicle = 0;  // its rear vehicle
  double OverlapMetres = 0.0;  // and where that vehicle was, m
  int64_t Overlaps = 0;     // at Overlapping: the vehicle-ticks with a gap below 0
  // The horizon and the criterion of the runs; with a criterion, "overlap" above reads
  // "conflict" (TCriterion): Overlapping is the largest spacing with a conflict, and so on.
  int32_t Ticks = 0;
  TCriterion Criterion;
  // At Capacity: the vehicles that entered the track, the trend of the trains' smallest gaps
  // and whether the run was shown sustained (TLaneSummary).
  int32_t VehiclesEntered = 0;
  std::optional<double> GapTrend;
  int32_t ProjectedConflictVehicle = 0;
  bool Sustained = false;
  // px: it and every larger spacing of the range ran sustained; 0 none did.
  int32_t SustainedCapacity = 0;
  // At Overlapping, of its first conflict: the rear vehicle's train, its seat, its state and
  // the state of the vehicle ahead.
  int32_t ConflictTrain = 0, ConflictSeat = 0;
  TState ConflictState = TState::Forming, ConflictAheadState = TState::Forming;
};

// What ends a capacity: "overlap" when the next smaller spacing overlapped (the capacity lies
// between the inflows of the two), "scan_edge" when none down to the least spacing scanned did
// (the capacity is that inflow or more); nullptr when even the largest spacing scanned overlapped.
const char* LimitOf(const TCapacity& c);

// The spacings a capacity scan of the sweep can run: those every point of its grid (or its
// scenario) can have with its longest train, and the top scanned when none is asked for (30,
// or the most when the least is above it). Least > Most when the points share none. The
// command line and the Python module both take their range from here.
struct TCapacitySpacings {
  int32_t Least, Most, Top;
};
TCapacitySpacings CapacitySpacingsOf(const TSweep& sweep);

// Runs every length of `sweep` at every spacing From..To in its scenario or in each point of
// its grid (on every processor, as compare does) and gives each lane's capacity for every point
// and length of the sweep's part (Shard of Shards, counted in points and lengths, so that the
// parts in order are the whole): points in order, lengths in order within each, lanes within
// each length. False with `failure` as RunEveryLength gives it.
bool FindCapacity(const TSweep& sweep, int32_t from, int32_t to, std::vector<TCapacity>& capacities,
                  std::string& failure);
// The same at each of `spacings` (ascending): a capacity's overlap_px is then the next smaller
// spacing scanned.
bool FindCapacity(const TSweep& sweep, const std::vector<int32_t>& spacings, std::vector<TCapacity>& capacities,
                  std::string& failure);

// The spacings scanned as the outputs write them: "6 to 30", or "12, 14, 16" when not consecutive.
std::string SpacingsText(const std::vector<int32_t>& spacings);

// The outputs. `grid`: every row names its scenario (a sweep's or a shard's rows, so that every
// part has the same columns); otherwise only a scenario that is not the default is named, the
// table and JSON naming it once.
std::string CapacityTable(const std::vector<TCapacity>& capacities, const TScenario& scenario,
                          const std::vector<int32_t>& spacings, bool grid = false);
std::string CapacityCsv(const std::vector<TCapacity>& capacities, bool grid = false);
// The CSV's columns after the length, the lane and the parameters: the table's too, and JSON's keys.
extern const std::vector<const char*> CapacityColumns;
// The columns after those (and, with a criterion, min_gap_m and min_time_gap_s): the horizon,
// the trend at the capacity and the binding conflict at the denser spacing.
extern const std::vector<const char*> CapacityHorizonColumns;
// The parameters that name a capacity's scenario: all but the spacing, which it scans.
std::vector<const TScenarioParameter*> CapacityParameters();
std::string CapacityJson(const std::vector<TCapacity>& capacities, const TScenario& scenario,
                         const std::vector<int32_t>& spacings, bool grid = false);
// The same of the consecutive spacings from..to.
std::vector<int32_t> SpacingsFromTo(int32_t from, int32_t to);
inline std::string CapacityTable(const std::vector<TCapacity>& capacities, const TScenario& scenario, int32_t from,
                                 int32_t to) {
  return CapacityTable(capacities, scenario, SpacingsFromTo(from, to));
}
inline std::string CapacityJson(const std::vector<TCapacity>& capacities, const TScenario& scenario, int32_t from,
                                int32_t to) {
  return CapacityJson(capacities, scenario, SpacingsFromTo(from, to));
}

// What capacity's chart draws besides the rows: the spacings scanned, for its note, and the
// swept parameter it draws them against (empty: against train length).
struct TCapacityChart {
  std::vector<int32_t> Spacings;
  std::string Parameter;
};
