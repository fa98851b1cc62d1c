/*
 * Builds the ordered list of summary metrics for a given set of detectors and turns one metric of
 * a lane's summary into text. Each entry pairs its names, precision and definition with a function
 * that reads the value from a TLaneSummary, so code that shows metrics can walk the list without
 * knowing the fields. The functions capture nothing; a detector's entry carries an index instead,
 * which MetricText hands back to the function. A list therefore fits only summaries whose
 * Detectors are in the order given to MetricsFor.
 */
#include "cli/metrics.h"

#include <cstdio>

namespace {

using TOf = std::optional<double> (*)(const TLaneSummary&, int32_t);

// Counts and ticks travel as doubles so that they share one function type with the measured
// values; a double holds whole numbers exactly up to 2^53.
std::optional<double> Whole(int64_t n) { return static_cast<double>(n); }

// Fills the fields common to all entries. A null column and an empty one come to the same here.
// Group, JsonKey and Detector keep TMetric's own initial values, and HelpKey starts as the key
// until the detector loop replaces it.
TMetric Plain(const char* label, const char* key, const char* column, int32_t decimals, const char* definition,
              TOf of) {
  TMetric m;
  m.Label = label;
  m.Key = key;
  m.HelpKey = key;
  m.Column = column ? column : "";
  m.Decimals = decimals;
  m.Definition = definition;
  m.Of = of;
  return m;
}

// Adds a two-part name beside the flat one: travel_time_mean_s keeps that Key and also gets Group
// travel_time_s and JsonKey mean. Taking the metric by value lets this wrap a call of Plain.
TMetric Grouped(TMetric m, const char* group, const char* jsonKey) {
  m.Group = group;
  m.JsonKey = jsonKey;
  return m;
}

// Where and when the smallest gap of the summary's `Gap` occurred: three rows under it.
template <TGapSummary TLaneSummary::*Gap>
void AddWhere(std::vector<TMetric>& list, const std::string& key) {
  // These labels are the same for each gap and indented under the row before them, so AddWhere
  // must be called straight after the gap's own entry; only the keys differ. Gap is a template
  // argument because a lambda that captured it could not become a TOf.
  list.push_back(Plain("  at tick", (key + "_tick").c_str(), nullptr, 0, "the first tick at which it occurred",
                       [](const TLaneSummary& s, int32_t) {
                         // Value is an optional, so this asks whether a gap was found, not whether
                         // it is non-zero: a gap of exactly 0 still gets its tick.
                         return (s.*Gap).Value ? Whole((s.*Gap).Tick) : std::nullopt;
                       }));
  list.push_back(Plain("  rear vehicle", (key + "_vehicle").c_str(), nullptr, 0, "the rear vehicle of that pair",
                       [](const TLaneSummary& s, int32_t) {
                         return (s.*Gap).Value ? Whole((s.*Gap).Vehicle) : std::nullopt;
                       }));
  list.push_back(Plain("  at position (m)", (key + "_position_m").c_str(), nullptr, 1,
                       "that vehicle's position x 0.444 m then", [](const TLaneSummary& s, int32_t) {
                         const TGapSummary& gap = s.*Gap;
                         // The explicit optional is needed because a plain number and nullopt have
                         // no common type for the conditional; Whole already returns an optional.
                         return gap.Value ? std::optional<double>(gap.PositionMetres) : std::nullopt;
                       }));
}

}  // namespace

std::vector<TMetric> MetricsFor(const std::vector<int32_t>& detectors) {
  std::vector<TMetric> list;
  list.push_back(Plain("mean time, entry to line speed (s)", "mean_time_to_line_speed_s", "line_s", 3,
                       "over trains at line speed, the mean of (tick the group reaches cruising - tick its last "
                       "vehicle entered) x 0.0556 s: what forming a train costs before it runs at 42 m/s",
                       [](const TLaneSummary& s, int32_t) { return s.MeanTimeToLineSpeed; }));
  list.push_back(Plain("max time, entry to line speed (s)", "max_time_to_line_speed_s", "line_max", 3,
                       "the maximum of the same times",
                       [](const TLaneSummary& s, int32_t) { return s.MaxTimeToLineSpeed; }));
  list.push_back(Grouped(Plain("mean travel time, entry to 5 km (s)", "travel_time_mean_s", "travel_s", 3,
                               "over the vehicles that crossed 5000 m, the mean of (tick it crossed 5000 m - tick "
                               "it entered) x 0.0556 s; it crosses in the first tick after whose passes position x "
                               "0.444 >= 5000",
                               [](const TLaneSummary& s, int32_t) { return s.TravelMean; }),
                         "travel_time_s", "mean"));
  list.push_back(Grouped(Plain("min travel time, entry to 5 km (s)", "travel_time_min_s", "travel_min", 3,
                               "the minimum of the same times",
                               [](const TLaneSummary& s, int32_t) { return s.TravelMin; }),
                         "travel_time_s", "min"));
  list.push_back(Grouped(Plain("max travel time, entry to 5 km (s)", "travel_time_max_s", "travel_max", 3,
                               "the maximum of the same times",
                               [](const TLaneSummary& s, int32_t) { return s.TravelMax; }),
                         "travel_time_s", "max"));
  // Each detector adds four entries in a row: detectors 1000 and 2000 give flow_1000m_veh_h and
  // its three crossing rows, then the same four for 2000.
  for (size_t d = 0; d < detectors.size(); ++d) {
    const std::string at = std::to_string(detectors[d]);
    const bool first = d == 0;  // the definitions go with the first detector
    struct TPart {
      const char* Label;
      const char* Key;
      const char* JsonKey;
      int32_t Decimals;
      const char* Definition;
      TOf Of;
    };
    // Label and Key are printf formats that take the detector's metres once. Each Key must contain
    // %s, since the replace further down throws when it finds none.
    const TPart parts[] = {
        {"flow at %s m (veh/h)", "flow_%sm_veh_h", "flow_veh_h", 1,
         "flow at a detector over whole train cycles: the crossings from the first crossing up to (not including) "
         "the first crossing of the last train that crossed, divided by the time between those two first "
         "crossings, x 3600; none when fewer than two trains crossed. A vehicle crosses detector X in the first "
         "tick after whose passes position x 0.444 >= X, at most once. Under a steady inflow it is the inflow, "
         "whatever the rule: both rules carry what arrives",
         [](const TLaneSummary& s, int32_t i) { return s.Detectors[i].Flow; }},
        {"  crossings at %s m", "crossings_%sm", "crossings", 0, "the vehicles that crossed the detector",
         [](const TLaneSummary& s, int32_t i) { return Whole(s.Detectors[i].Crossings); }},
        {"  first crossing at %s m (tick)", "first_tick_%sm", "first_tick", 0, "the tick of the first crossing",
         [](const TLaneSummary& s, int32_t i) {
           // Without this test a detector that no vehicle reached would report whatever FirstTick
           // holds as a real tick.
           return s.Detectors[i].Crossings ? Whole(s.Detectors[i].FirstTick) : std::nullopt;
         }},
        {"  last crossing at %s m (tick)", "last_tick_%sm", "last_tick", 0, "the tick of the last crossing",
         [](const TLaneSummary& s, int32_t i) {
           return s.Detectors[i].Crossings ? Whole(s.Detectors[i].LastTick) : std::nullopt;
         }},
    };
    for (const TPart& part : parts) {
      // An int32_t prints in at most 11 characters, so the formats above fit both buffers;
      // snprintf would silently cut a longer text, and two cut keys could become equal.
      char label[96], key[64];
      std::snprintf(label, sizeof label, part.Label, at.c_str());
      std::snprintf(key, sizeof key, part.Key, at.c_str());
      TMetric m = Grouped(Plain(label, key, nullptr, part.Decimals, first ? part.Definition : "", part.Of),
                          "detectors", part.JsonKey);
      // Having decimals is what marks the flow here, as no other part has them. A further part
      // with decimals would get the same column name, so it would need a different test.
      if (part.Decimals > 0) m.Column = "flow_" + at;  // compare's table shows the flow
      // This is the place in the detectors list, not the distance in metres, because the functions
      // index s.Detectors with it.
      m.Detector = static_cast<int32_t>(d);
      m.HelpKey = part.Key;
      // One help entry serves all detectors, so flow_%sm_veh_h becomes flow_Xm_veh_h.
      m.HelpKey.replace(m.HelpKey.find("%s"), 2, "X");
      list.push_back(m);
    }
  }
  list.push_back(Plain("smallest gap at line speed (m)", "min_line_gap_m", "gap_line_m", 4,
                       "a vehicle's gap is (position of the vehicle ahead in its lane - its own position) x 0.444 m, "
                       "for a vehicle on the track (0 <= position x 0.444 < 5000 m); this is the smallest over ticks "
                       "(after the passes) of the gaps between two members of one train, both cruising at 42 m/s: "
                       "how close a formed train runs",
                       [](const TLaneSummary& s, int32_t) { return s.LineGap.Value; }));
  AddWhere<&TLaneSummary::LineGap>(list, "min_line_gap");
  // A rear vehicle that moves 5.25 pixels in a tick runs at 5.25 x 8 = 42 m/s, so a gap of 21 m is
  // 0.5 s. The smallest time gap can belong to another pair than the smallest gap, hence its own
  // three rows.
  list.push_back(Plain("smallest time gap at line speed (s)", "min_line_time_gap_s", "tgap_s", 4,
                       "over the same pairs, the smallest gap divided by the rear vehicle's speed (its move in the "
                       "tick x 8 m/s)",
                       [](const TLaneSummary& s, int32_t) { return s.LineTimeGap.Value; }));
  AddWhere<&TLaneSummary::LineTimeGap>(list, "min_line_time_gap");
  list.push_back(Plain("smallest gap while forming (m)", "min_forming_gap_m", "gap_form_m", 4,
                       "the smallest gap of a vehicle on the track that is still forming",
                       [](const TLaneSummary& s, int32_t) { return s.FormingGap.Value; }));
  list.push_back(Plain("overlaps (vehicle-ticks)", "overlaps", "overlaps", 0,
                       "vehicle-ticks with a gap below 0: a vehicle ahead of the one in front of it. The simulation "
                       "treats vehicles as points and does not prevent it; it happens in lane 2 after its train "
                       "length is lowered during a run",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.Overlaps); }));
  list.push_back(Plain("  first overlap at tick", "first_overlap_tick", "", 0, "the tick of the first overlap",
                       [](const TLaneSummary& s, int32_t) {
                         // The tally holds 0 when there was no overlap, which could be read as a
                         // tick, so the count decides whether there is a value.
                         return s.Overlaps ? Whole(s.FirstOverlapTick) : std::nullopt;
                       }));
  list.push_back(Plain("trains started", "trains_started", "started", 0,
                       "groups that leave forming; a group is consecutive vehicles of one lane that change from the "
                       "same state to the same state in the same tick",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.TrainsStarted); }));
  list.push_back(Plain("trains at line speed", "trains_at_line_speed", "at_line", 0,
                       "groups that reach cruising (42 m/s), directly or on the way to a later state within the same "
                       "tick",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.TrainsAtLineSpeed); }));
  list.push_back(Plain("trains split", "trains_split", "split", 0, "groups that reach splitting",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.TrainsSplit); }));
  list.push_back(Plain("vehicles past the end (5 km)", "vehicles_past_end", "past", 0,
                       "vehicles whose position x 0.444 is 5000 m or more after the last tick. Not a capacity: it "
                       "counts when the first trains arrived",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.VehiclesPastEnd); }));
  list.push_back(Plain("mean time, entry to accelerating (s)", "mean_time_to_accel_s", "accel_s", 3,
                       "over started trains, the mean of (tick the group leaves forming - tick its last vehicle "
                       "entered) x 0.0556 s",
                       [](const TLaneSummary& s, int32_t) { return s.MeanTimeToAccel; }));
  list.push_back(Plain("max time, entry to accelerating (s)", "max_time_to_accel_s", "", 3,
                       "the maximum of the same times",
                       [](const TLaneSummary& s, int32_t) { return s.MaxTimeToAccel; }));
  list.push_back(Plain("mean distance at line speed (m)", "mean_line_speed_distance_m", "line_m", 3,
                       "over trains at line speed, the mean position x 0.444 m of the group's last vehicle after "
                       "the passes of the tick the group reaches cruising",
                       [](const TLaneSummary& s, int32_t) { return s.MeanLineSpeedDistance; }));
  return list;
}

// The text in none is returned as it stands and must not be null, as a std::string is built from
// it. Otherwise the value is rounded to Decimals places: 3.14159 with 3 gives 3.142, and a count
// of 12 with 0 gives 12 without a point.
std::string MetricText(const TMetric& metric, const TLaneSummary& summary, const char* none) {
  const std::optional<double> value = metric.Of(summary, metric.Detector);
  if (!value) return none;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", metric.Decimals, *value);
  return buffer;
}
