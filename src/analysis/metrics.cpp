#include "analysis/metrics.h"

#include <cstdio>

namespace {

using TOf = std::optional<double> (*)(const TLaneSummary&, int32_t);

std::optional<double> Whole(int64_t n) { return static_cast<double>(n); }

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

TMetric Better(TMetric m, TBetter better) {
  m.Better = better;
  return m;
}
TMetric More(TMetric m) { return Better(m, TBetter::More); }
TMetric Ticked(TMetric m) {
  m.AtTick = true;
  return m;
}
TMetric Less(TMetric m) { return Better(m, TBetter::Less); }

TMetric Grouped(TMetric m, const char* group, const char* jsonKey) {
  m.Group = group;
  m.JsonKey = jsonKey;
  return m;
}

// The names of a metric's rows: its CSV key, as --help names it, and its JSON key in its group.
struct TStem {
  std::string Key, HelpKey, JsonKey;
  const char* VehicleLabel;  // the row of the vehicle in the run table
};

// The value of an extreme of the summary, and where and when it occurred: three rows under
// it, named after `stem` (..._tick, ..._vehicle, ..._position_m). TOf::Of(summary) is the
// extreme; `vehicle` is the definition of the vehicle the rows name, empty for a repeat.
template <class TOf>
void AddWhere(std::vector<TMetric>& list, const TMetric& value, const TStem& stem, const char* vehicle) {
  const bool defined = vehicle[0] != '\0';
  const TMetric rows[] = {
      Ticked(Plain("  at tick", "_tick", nullptr, 0, defined ? "the first tick at which it occurred" : "",
            [](const TLaneSummary& s, int32_t) { return TOf::Of(s).Value ? Whole(TOf::Of(s).Tick) : std::nullopt; })),
      Plain(stem.VehicleLabel, "_vehicle", nullptr, 0, vehicle,
            [](const TLaneSummary& s, int32_t) { return TOf::Of(s).Value ? Whole(TOf::Of(s).Vehicle) : std::nullopt; }),
      Plain("  at position (m)", "_position_m", nullptr, 1, defined ? "that vehicle's position x 0.444 m then" : "",
            [](const TLaneSummary& s, int32_t) {
              const TExtremeSummary& e = TOf::Of(s);
              return e.Value ? std::optional<double>(e.PositionMetres) : std::nullopt;
            }),
  };
  list.push_back(value);
  for (TMetric m : rows) {
    const std::string suffix = m.Key;
    m.Key = stem.Key + suffix;
    m.HelpKey = stem.HelpKey + suffix;
    if (!value.Group.empty()) m = Grouped(m, value.Group.c_str(), (stem.JsonKey + suffix).c_str());
    list.push_back(m);
  }
}

template <TExtremeSummary TLaneSummary::*Gap>
struct TGapOf {
  static const TExtremeSummary& Of(const TLaneSummary& s) { return s.*Gap; }
};

template <int32_t Group, TExtremeSummary TComfortSummary::*Peak>
struct TPeakOf {
  static const TExtremeSummary& Of(const TLaneSummary& s) { return s.Comfort[Group].*Peak; }
};

// What passengers feel in comfort group Group (`name`): the largest |acceleration| with
// where and when, its root mean square, and the same of the jerk. The definitions go with
// group 0; --help names the group G.
template <int32_t Group>
void AddComfort(std::vector<TMetric>& list, const char* name, const char* column) {
  const bool first = Group == 0;
  const std::string group = std::string("comfort_") + name;
  // A row named `what` (max_accel) with its unit (mps2): max_accel_forming_mps2 in CSV.
  auto metric = [&](const char* label, const std::string& what, const char* unit, const char* definition, TOf of) {
    TMetric m = Grouped(Plain((std::string(label) + ", " + name).c_str(), (what + "_" + name + "_" + unit).c_str(),
                              nullptr, 3, first ? definition : "", of),
                        group.c_str(), (what + "_" + unit).c_str());
    m.Label += std::string(unit) == "mps2" ? " (m/s^2)" : " (m/s^3)";
    m.HelpKey = what + "_G_" + unit;
    m.Better = TBetter::Less;  // the smoother ride
    return m;
  };
  auto stem = [&](const std::string& what) { return TStem{what + "_" + name, what + "_G", what, "  vehicle"}; };
  TMetric maxAccel =
      metric("max |accel|", "max_accel", "mps2",
             "a vehicle's speed in a tick is its move x 0.444 m / 0.0556 s, its acceleration (speed - its speed in "
             "the tick before) / 0.0556 s and its jerk (acceleration - its acceleration in the tick before) / 0.0556 "
             "s, from its positions after the passes of those ticks (queued vehicles are followed from 14 m before "
             "the entry, so all three are known from the tick a vehicle enters). This is the largest |acceleration| "
             "of a vehicle on the track over the ticks in which it is in group G: forming (still forming) or "
             "manoeuvres (a member of a started train: accelerating, cruising, braking or splitting), by its state "
             "after the tick's passes",
             [](const TLaneSummary& s, int32_t) { return s.Comfort[Group].MaxAccel.Value; });
  maxAccel.Column = std::string("acc_") + column;
  AddWhere<TPeakOf<Group, &TComfortSummary::MaxAccel>>(list, maxAccel, stem("max_accel"), first ? "the vehicle" : "");
  list.push_back(metric("  rms accel", "rms_accel", "mps2",
                        "the root mean square of the accelerations over the same vehicle-ticks",
                        [](const TLaneSummary& s, int32_t) { return s.Comfort[Group].RmsAccel; }));
  TMetric maxJerk = metric("max |jerk|", "max_jerk", "mps3", "the largest |jerk| over vehicle-ticks in group G",
                           [](const TLaneSummary& s, int32_t) { return s.Comfort[Group].MaxJerk.Value; });
  maxJerk.Column = std::string("jerk_") + column;
  AddWhere<TPeakOf<Group, &TComfortSummary::MaxJerk>>(list, maxJerk, stem("max_jerk"), first ? "the vehicle" : "");
  list.push_back(metric("  rms jerk", "rms_jerk", "mps3", "the root mean square of the jerks over the same vehicle-ticks",
                        [](const TLaneSummary& s, int32_t) { return s.Comfort[Group].RmsJerk; }));
}

template <int32_t State>
std::optional<double> EnergyOfState(const TLaneSummary& s, int32_t) {
  return s.Energy.ByState[State];
}

// The energy measure (analysis/energy.h): energy per vehicle-km with and without drafting,
// the share drafting saves, and the energy by state, whose five rows add up to the first.
void AddEnergy(std::vector<TMetric>& list) {
  list.push_back(Less(Plain("energy (Wh per vehicle-km)", "energy_wh_per_vehicle_km", "wh_km", 7,
                       "per vehicle and tick at whose end it is on the track, the tractive force F = m a + m g c_r + "
                       "1/2 rho CdA (1 - r) v^2 (g = 9.81 m/s^2; v, a and the gaps as the trace has them; r = "
                       "r_ahead(gap ahead) + r_behind(gap behind) from the drafting tables), its power P = F v and "
                       "the tick's energy P x 0.0556 s / drive_eff where P >= 0, P x 0.0556 s x regen_eff where P < 0; "
                       "the lane's sum of that energy over the sum of v x 0.0556 s, in Wh per km",
                       [](const TLaneSummary& s, int32_t) { return s.Energy.WhPerKm; })));
  list.push_back(Less(Plain("energy without drafting (Wh/veh-km)", "energy_no_drafting_wh_per_vehicle_km", "wh_km_alone",
                       7, "the same with r = 0: every vehicle meeting the air alone",
                       [](const TLaneSummary& s, int32_t) { return s.Energy.AloneWhPerKm; })));
  list.push_back(More(Plain("share of energy saved by drafting", "energy_saved_share", "saved", 10,
                       "1 - energy / energy without drafting",
                       [](const TLaneSummary& s, int32_t) { return s.Energy.SavedShare; })));
  const char* const states[EnergyStates] = {"forming", "accelerating", "cruising", "braking", "splitting"};
  const TOf of[EnergyStates] = {EnergyOfState<0>, EnergyOfState<1>, EnergyOfState<2>, EnergyOfState<3>,
                                EnergyOfState<4>};
  for (int32_t i = 0; i < EnergyStates; ++i) {
    const std::string label = std::string("  of it ") + states[i] + " (Wh/veh-km)";
    const std::string key = std::string("energy_") + states[i] + "_wh_per_vehicle_km";
    TMetric m = Plain(label.c_str(), key.c_str(), nullptr, 7,
                      i == 0 ? "the energy of the vehicle-ticks in each state (forming, accelerating, cruising, "
                               "braking, splitting; the state after the tick's passes) over the same distance: the "
                               "five add up to the energy per vehicle-km"
                             : "",
                      of[i]);
    m.HelpKey = "energy_STATE_wh_per_vehicle_km";
    m = Grouped(m, "energy_by_state_wh_per_vehicle_km", states[i]);
    list.push_back(m);
  }
}

}  // namespace

std::vector<TMetric> MetricsFor(const std::vector<int32_t>& detectors, bool conflicts) {
  std::vector<TMetric> list;
  list.push_back(Less(Plain("mean time, entry to line speed (s)", "mean_time_to_line_speed_s", "line_s", 3,
                       "over trains at line speed, the mean of (tick the group reaches cruising - tick its last "
                       "vehicle entered) x 0.0556 s: what forming a train costs before it runs at line speed (the model's 42 m/s, measured as 41.92 m/s)",
                       [](const TLaneSummary& s, int32_t) { return s.MeanTimeToLineSpeed; })));
  list.push_back(Less(Plain("max time, entry to line speed (s)", "max_time_to_line_speed_s", "line_max", 3,
                       "the maximum of the same times",
                       [](const TLaneSummary& s, int32_t) { return s.MaxTimeToLineSpeed; })));
  list.push_back(Less(Grouped(Plain("mean travel time, entry to 5 km (s)", "travel_time_mean_s", "travel_s", 3,
                               "over the vehicles that crossed 5000 m, the mean of (tick it crossed 5000 m - tick "
                               "it entered) x 0.0556 s; it crosses in the first tick after whose passes position x "
                               "0.444 >= 5000",
                               [](const TLaneSummary& s, int32_t) { return s.TravelMean; }),
                         "travel_time_s", "mean")));
  list.push_back(Less(Grouped(Plain("min travel time, entry to 5 km (s)", "travel_time_min_s", "travel_min", 3,
                               "the minimum of the same times",
                               [](const TLaneSummary& s, int32_t) { return s.TravelMin; }),
                         "travel_time_s", "min")));
  list.push_back(Less(Grouped(Plain("max travel time, entry to 5 km (s)", "travel_time_max_s", "travel_max", 3,
                               "the maximum of the same times",
                               [](const TLaneSummary& s, int32_t) { return s.TravelMax; }),
                         "travel_time_s", "max")));
  list.push_back(Plain("inflow (veh/h)", "inflow_veh_h", nullptr, 1,
                       "what arrives: the queued vehicles, 18 px apart, come at a pixel a tick, one every 18 ticks: "
                       "3600 / (18 x 0.0556 s) = 3597.1 veh/h. Over a long run the flow at any detector is this; "
                       "over whole train cycles within one run it is this or, where a cycle took longer, a little "
                       "less, and a tick's worth more where the last train's first crossing came a tick sooner "
                       "than the first train's (in whole ticks, or a vehicle that passed its train's first one)",
                       [](const TLaneSummary& s, int32_t) { return s.Inflow; }));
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
      bool AtTick = false;
    };
    const TPart parts[] = {
        {"flow at %s m (veh/h)", "flow_%sm_veh_h", "flow_veh_h", 1,
         "flow at a detector over whole train cycles: the crossings from the first crossing up to (not including) "
         "the first crossing of the last train that crossed, divided by the time between those two first "
         "crossings, x 3600; none when fewer than two trains crossed. A vehicle crosses detector X in the first "
         "tick after whose passes position x 0.444 >= X, at most once; its train is the one it belongs to at the "
         "end of the run, and the vehicles whose train has not started then are one unfinished train. Under a "
         "steady inflow it is the inflow, whatever the rule: both rules carry what arrives",
         [](const TLaneSummary& s, int32_t i) { return s.Detectors[i].Flow; }},
        {"  crossings at %s m", "crossings_%sm", "crossings", 0, "the vehicles that crossed the detector",
         [](const TLaneSummary& s, int32_t i) { return Whole(s.Detectors[i].Crossings); }},
        {"  first crossing at %s m (tick)", "first_tick_%sm", "first_tick", 0, "the tick of the first crossing",
         [](const TLaneSummary& s, int32_t i) {
           return s.Detectors[i].Crossings ? Whole(s.Detectors[i].FirstTick) : std::nullopt;
         }, true},
        {"  last crossing at %s m (tick)", "last_tick_%sm", "last_tick", 0, "the tick of the last crossing",
         [](const TLaneSummary& s, int32_t i) {
           return s.Detectors[i].Crossings ? Whole(s.Detectors[i].LastTick) : std::nullopt;
         }, true},
    };
    for (const TPart& part : parts) {
      char label[96], key[64];
      std::snprintf(label, sizeof label, part.Label, at.c_str());
      std::snprintf(key, sizeof key, part.Key, at.c_str());
      TMetric m = Grouped(Plain(label, key, nullptr, part.Decimals, first ? part.Definition : "", part.Of),
                          "detectors", part.JsonKey);
      if (part.Decimals > 0) {  // the flow: compare's table shows it, and more carried is better
        m.Column = "flow_" + at;
        m.Better = TBetter::More;
      }
      m.Detector = static_cast<int32_t>(d);
      m.AtTick = part.AtTick;
      m.HelpKey = part.Key;
      m.HelpKey.replace(m.HelpKey.find("%s"), 2, "X");
      list.push_back(m);
    }
  }
  AddWhere<TGapOf<&TLaneSummary::LineGap>>(list, More(Plain("smallest gap at line speed (m)", "min_line_gap_m", "gap_line_m", 4,
                       "a vehicle's gap is (position of the vehicle ahead in its lane - its own position) x 0.444 m, "
                       "for a vehicle on the track (0 <= position x 0.444 < 5000 m); this is the smallest over ticks "
                       "(after the passes) of the gaps between two members of one train, both cruising: "
                       "how close a formed train runs",
                       [](const TLaneSummary& s, int32_t) { return s.LineGap.Value; })),
      TStem{"min_line_gap", "min_line_gap", "", "  rear vehicle"}, "the rear vehicle of that pair");
  AddWhere<TGapOf<&TLaneSummary::LineTimeGap>>(
      list, More(Plain("smallest time gap at line speed (s)", "min_line_time_gap_s", "tgap_s", 4,
                  "over the same pairs, the smallest gap divided by the rear vehicle's speed (its move in the tick x "
                  "0.444 m / 0.0556 s)",
                  [](const TLaneSummary& s, int32_t) { return s.LineTimeGap.Value; })),
      TStem{"min_line_time_gap", "min_line_time_gap", "", "  rear vehicle"}, "the rear vehicle of that pair");
  list.push_back(More(Plain("smallest gap while forming (m)", "min_forming_gap_m", "gap_form_m", 4,
                       "the smallest gap of a vehicle on the track that is still forming",
                       [](const TLaneSummary& s, int32_t) { return s.FormingGap.Value; })));
  list.push_back(Less(Plain("overlaps (vehicle-ticks)", "overlaps", "overlaps", 0,
                       "vehicle-ticks with a gap below 0: a vehicle ahead of the one in front of it. The simulation "
                       "treats vehicles as points and does not prevent it; it happens in lane 2 after its train "
                       "length is lowered during a run",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.Overlaps); })));
  list.push_back(Ticked(Plain("  first overlap at tick", "first_overlap_tick", "", 0, "the tick of the first overlap",
                       [](const TLaneSummary& s, int32_t) {
                         return s.Overlaps ? Whole(s.FirstOverlapTick) : std::nullopt;
                       })));
  if (conflicts) {
    list.push_back(Less(Plain("conflicts (vehicle-ticks)", "conflicts", "conflicts", 0,
                              "with --min-gap-m G or --min-time-gap-s S: vehicle-ticks of a vehicle on the track whose "
                              "gap is below G m or whose time gap (its gap over its own speed, where that is above 0) is "
                              "below S s; a gap below 0 always is one",
                              [](const TLaneSummary& s, int32_t) { return Whole(s.Conflicts); })));
    list.push_back(Ticked(Plain("  first conflict at tick", "first_conflict_tick", "", 0, "the tick of the first conflict",
                         [](const TLaneSummary& s, int32_t) {
                           return s.Conflicts ? Whole(s.FirstConflictTick) : std::nullopt;
                         })));
  }
  AddComfort<0>(list, "forming", "form");
  AddComfort<1>(list, "manoeuvres", "man");
  list.push_back(Plain("trains started", "trains_started", "started", 0,
                       "groups that leave forming; a group is consecutive vehicles of one lane that change from the "
                       "same state to the same state in the same tick",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.TrainsStarted); }));
  list.push_back(More(Plain("trains at line speed", "trains_at_line_speed", "at_line", 0,
                       "groups that reach cruising (line speed), directly or on the way to a later state within the same "
                       "tick",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.TrainsAtLineSpeed); })));
  list.push_back(Plain("trains split", "trains_split", "split", 0, "groups that reach splitting",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.TrainsSplit); }));
  list.push_back(More(Plain("vehicles past the end (5 km)", "vehicles_past_end", "past", 0,
                       "vehicles whose position x 0.444 is 5000 m or more after the last tick. Not a capacity: it "
                       "counts when the first trains arrived",
                       [](const TLaneSummary& s, int32_t) { return Whole(s.VehiclesPastEnd); })));
  list.push_back(Less(Plain("mean time, entry to accelerating (s)", "mean_time_to_accel_s", "accel_s", 3,
                       "over started trains, the mean of (tick the group leaves forming - tick its last vehicle "
                       "entered) x 0.0556 s",
                       [](const TLaneSummary& s, int32_t) { return s.MeanTimeToAccel; })));
  list.push_back(Less(Plain("max time, entry to accelerating (s)", "max_time_to_accel_s", "", 3,
                       "the maximum of the same times",
                       [](const TLaneSummary& s, int32_t) { return s.MaxTimeToAccel; })));
  list.push_back(Less(Plain("mean distance at line speed (m)", "mean_line_speed_distance_m", "line_m", 3,
                       "over trains at line speed, the mean position x 0.444 m of the group's last vehicle after "
                       "the passes of the tick the group reaches cruising",
                       [](const TLaneSummary& s, int32_t) { return s.MeanLineSpeedDistance; })));
  const size_t energy = list.size();
  AddEnergy(list);
  for (size_t i = energy; i < list.size(); ++i) list[i].Energy = true;
  return list;
}

std::string MetricText(const TMetric& metric, const TLaneSummary& summary, const char* none) {
  const std::optional<double> value = metric.Of(summary, metric.Detector);
  if (!value) return none;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", metric.Decimals, *value);
  return buffer;
}
