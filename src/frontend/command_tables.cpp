#include "frontend/command_tables.h"

#include <iterator>

#include "analysis/capacity.h"
#include "analysis/metrics.h"
#include "analysis/report.h"
#include "analysis/run.h"
#include "analysis/scenario.h"
#include "frontend/scenario_options.h"
#include "sim/lanes.h"
#include "sim/units.h"

namespace {

// The most frames a second a video is made with.
constexpr int64_t MaxFps = 120;

// The definitions of the summary metrics, from the metric list.
std::string MetricDefinitions() {
  std::string text =
      "Summary, per lane (a tick is 0.0556 s, a pixel 0.444 m), the comparison first:\n" +
      ("  " + Wrapped("A \"train\" is a group of consecutive vehicles of one lane that change from the same state to "
                      "the same state in the same tick; its last vehicle is the one with the highest number. A "
                      "vehicle \"enters\" the track in the first tick after whose passes its position is 0 or more.",
                      2, 2)) +
      "\n";
  for (const TMetric& m : MetricsFor({std::begin(DefaultDetectors), std::end(DefaultDetectors)})) {
    if (m.Definition.empty()) continue;  // the second and later detectors: defined with the first
    text += "  " + m.HelpKey + "\n      " + Wrapped(m.Definition, 6, 6) + "\n";
  }
  text += "  A value is \"-\" in the table (null in JSON, empty in CSV) when nothing qualified.\n";
  return text;
}

// The scenario parameters, their defaults and ranges, from their list.
std::string ScenarioDetails() {
  std::string text = "Scenarios (--set NAME=VALUE, or NAME = VALUE at the top of a --scenario file):\n";
  for (const TScenarioParameter& p : ScenarioParameters)
    text += "  " + std::string(p.Name) + " (default " + ParameterDefaultText(p) + "; " + ParameterRangeText(p) + ")\n      " +
            Wrapped(std::string(p.Description) + ".", 6, 6) + "\n";
  text += "  " +
          Wrapped("The spacing's range depends on the run: from the least at which the last train is still queued "
                  "at the last tick (spacing x (vehicles + 1 - the longest train length) > ticks) to the largest at which "
                  "lane 2's slow-down table, 3000 steps, covers the wait of a train's leader for its last vehicle. "
                  "With every parameter at its default the outputs are exactly those without a scenario; otherwise "
                  "the summaries name the scenario (a line under the heading, a column per parameter in "
                  "CSV, a \"scenario\" object in JSON). The energy measure's parameters (mass_kg to drafting) move "
                  "no vehicle; a scenario file also gives its drafting tables, drafting_ahead and drafting_behind, as "
                  "arrays of [gap_m, share] pairs with rising gaps from 0 to 1000 m and shares from 0 to 0.5 (an "
                  "empty array: no drafting on that side). Where any of them is not its default the summaries name "
                  "them apart: a line \"Energy measure: ...\", an \"energy_measure\" object after the lanes in JSON, "
                  "a column each after the metrics in CSV.",
                  2, 2) +
          "\n";
  return text;
}

std::string RunDetails() { return MetricDefinitions() + "\n" + ScenarioDetails(); }

std::string CompareDetails() {
  std::string text = "CSV columns: length,lane";
  for (const TMetric& m : MetricsFor({std::begin(DefaultDetectors), std::end(DefaultDetectors)}))
    if (!m.Definition.empty()) text += "," + m.HelpKey;
  std::string horizon = "Then, at the end of each row:";
  for (const char* column : HorizonColumns) horizon += std::string(horizon.back() == ':' ? " " : ",") + column;
  return Wrapped(text, 2, 0) +
         "\n(run --csv writes the same columns; the columns with X repeat for every detector, X its metres; an "
         "empty field where there is nothing to report; with --min-gap-m or --min-time-gap-s, "
         "conflicts,first_conflict_tick follow first_overlap_tick, and min_gap_m,min_time_gap_s end the row)\n" +
         Wrapped(horizon, 2, 0) + "\n" +
         Wrapped("ticks and vehicles_entered: the horizon of the run and the vehicles of the lane that entered the "
                 "track in it. A train's smallest gap is the smallest gap of any of its members while on the track, "
                 "over the run; trend_trains and gap_trend_m_per_train: the trains fitted and the least-squares slope "
                 "(m per train) of those gaps against the train number, over the later half of the trains; "
                 "projected_conflict_vehicle: the first vehicle of the first train at which that line is below the "
                 "criterion's gap (empty beyond the fleet); sustained: true where the run had no conflict, none is "
                 "projected and the first vehicle of train 2 passed the end. conflict_tick ... conflict_m: the first "
                 "conflict (an overlap without a criterion): its tick, rear vehicle, that vehicle's train, its seat "
                 "(1: the leader), its state and the state of the vehicle ahead, its place (m); conflicted: whether "
                 "there was one.",
                 0, 0) +
         "\n\n" + ScenarioDetails();
}

std::string CapacityDetails() {
  std::string parameters;
  for (const TScenarioParameter* p : CapacityParameters()) parameters += std::string(",") + p->Name;
  std::string columns;
  for (const char* c : CapacityColumns) columns += std::string(",") + c;
  for (const char* c : CapacityHorizonColumns) columns += std::string(",") + c;
  return Wrapped("CSV columns: length,lane" + parameters + columns, 2, 0) + "\n" +
         Wrapped("(" + parameters.substr(1) +
                     " with --sweep, or when one of them is not its default; the same names are the table's "
                     "columns and JSON's keys, a grid's parameters under \"scenario\")",
                 0, 0) +
         "\n\n" + ScenarioDetails();
}

std::string ProfilesDetails() {
  return "CSV columns:\n"
         "  step,time_s,slow_mps,rise_mps,rise_from_slow_mps,brake_mps,gap9_mps,...,gap81_mps\n" +
         Wrapped("gapR_mps is row R of the gap-closing profile (a gap of R x 0.5 m; rows 9, 18, ..., 81 are the "
                 "ones trains of up to 10 vehicles use). Values in the model's nominal m/s (divided by 8 they are pixels a tick, "
                 "so 8 m/s is 7.986 m/s measured), with 21 significant digits.",
                 0, 0) +
         "\n";
}

}  // namespace

const TCommandSpec RunSpec = {
    "run",
    "one run of both lanes: summary table, events, trace, crossings, pictures, video",
    "run --length N [OPTIONS]",
    "Runs both lanes with trains of N vehicles for T ticks and prints a summary of lane 1 beside lane 2 (a table, "
    "or JSON with --json).",
    {
        TOptionSpec{"length", "N", "train length of both lanes, {range} (required)"}.Whole(1, MaxTrainLength).MustBeGiven(),
        TOptionSpec{"ticks", "T", "ticks to run, {range} (default 5000); a tick is 0.0556 s"}.Whole(1, LastTick),
        TOptionSpec{"seed", "S",
                    "seed of the vehicle colours ({range}); without it the seed comes from the clock and is printed, so "
                    "the run can be repeated. Colours never affect motion."}
            .Is(TKind::Seed),
        {"set-length2", "T:N",
         "set lane 2's train length to N (1 to 10) just before the passes of tick T (1 to the last tick), as moving "
         "the train-length scroll bar does in the window. Applied in tick order.",
         true},
        TOptionSpec{"events", "FILE",
         "CSV of state changes: tick,lane,vehicle,from,to,train - one line for every vehicle whose state after a "
         "tick's passes differs from its state before them, ordered by tick, lane, vehicle. States: forming, "
         "accelerating, cruising, braking, splitting. train: per lane, trains are numbered 1, 2, ... in the order "
         "they start accelerating, shared by all members; empty while a vehicle belongs to no started train.",
         false, "csv"}.Is(TKind::File),
        TOptionSpec{"trace", "FILE",
         "CSV of every vehicle 1..1000 (or of the scenario's vehicles) of both lanes after the passes of each tick that is a multiple of E:\n"
         "tick,lane,vehicle,state,pos_px,time_s,pos_m,speed_mps,color,train,gap_m,time_gap_s,closing_mps,"
         "accel_mps2,jerk_mps3\n"
         "pos_px has 21 significant digits and reads back exactly as an extended (long double) value; speed_mps is "
         "this tick's move x 0.444 m / 0.0556 s (a pixel a tick is 7.986 m/s); color is the vehicle's colour as "
         "#RRGGBB; train as in --events; gap_m, time_gap_s and closing_mps (own speed - speed of the vehicle "
         "ahead) as defined below, empty where not defined; accel_mps2 and jerk_mps3 as defined below (with "
         "max_accel_G_mps2), empty in tick 1 (the jerk in tick 2 too), before the run has the ticks they need.",
         false, "csv"}.Is(TKind::File),
        TOptionSpec{"every", "E", "trace period in ticks, {range} (default 100; needs --trace)"}
            .Whole(1, LastTick).Needing("--trace FILE"),
        TOptionSpec{"picture", "FILE",
         "the window's track picture once the passes of tick --at are done, as the window shows it at the start of "
         "the next tick; .png, .svg or .pdf by the extension",
         false, "png svg pdf", true}.Is(TKind::Figure),
        TOptionSpec{"annotate", nullptr,
         "name each row's two lines in a margin at the right and put a strip under the picture with the tick, the "
         "time, both train lengths and a key to the colours and the numbers (needs --picture; the picture itself "
         "stays exactly the window's)"}.Needing("--picture FILE"),
        TOptionSpec{"at", "T",
                    "tick of the picture, {range} (default: the last tick; 0 is the picture before the first tick; "
                    "needs --picture)"}
            .Whole(0, ThroughTheRun).Needing("--picture FILE.png"),
        TOptionSpec{"space-time", "FILE",
         "time-distance diagram: time across in s, distance up, one line per vehicle coloured by its state, lane 1 "
         "left and lane 2 right; a row for the whole run and one for the forming region found in the data (where "
         "the rules differ), or one row of the ranges of --time and --distance; lane 2's length changes and "
         "overlapping vehicles marked; .png, .svg or .pdf by the extension",
         false, "png svg pdf", true}.Is(TKind::Figure),
        TOptionSpec{"time", "A:B",
                    "the space-time diagram's time range in seconds, {range} (278 in 5000 ticks; needs --space-time)"}
            .Number(TKind::DecimalRange, 0, ThroughTheRun).Needing("--space-time FILE"),
        TOptionSpec{"distance", "A:B", "its distance range in metres, {range} (needs --space-time)"}
            .Number(TKind::DecimalRange, 0, static_cast<int64_t>(TrackEndMetres)).Needing("--space-time FILE"),
        {"json", nullptr, "print the summary as JSON instead of a table, its provenance last"},
        TOptionSpec{"csv", "FILE", "also write the summary as CSV, one row per lane, with the columns of compare's CSV",
                    false, "csv"}
            .Is(TKind::File),
        TOptionSpec{"detector", "X",
                    "a detector at X metres (a whole number, {range}). Given at all, the detectors given replace the "
                    "default set 1000, 2500, 5000.",
                    true}
            .Whole(1, static_cast<int64_t>(TrackEndMetres), "metres").AtMost(MaxDetectors),
        TOptionSpec{"crossings", "FILE",
                    "CSV of detector crossings: lane,vehicle,detector_m,tick,time_s - one row per crossing, ordered by "
                    "tick, lane, vehicle, detector; time_s is tick x 0.0556",
                    false, "csv"}
            .Is(TKind::File),
        TOptionSpec{"on-track", nullptr, "trace only vehicles on the track (0 <= pos_m < 5000; needs --trace)"}
            .Needing("--trace FILE"),
        TOptionSpec{"lane", "L", "trace only lane L, {range} (needs --trace)"}
            .Number(TKind::Lane, 1, LaneCount).Needing("--trace FILE"),
        TOptionSpec{"vehicles", "A:B", "trace only vehicles A to B, {range} (needs --trace)"}
            .Number(TKind::WholeRange, 1, VehicleCount).Needing("--trace FILE"),
        TOptionSpec{"video", "FILE",
         "a video of the run, .mp4 or .webm by the extension (H.264 or VP9 in 4:2:0 colour, which browsers and "
         "presentation programs play; \"-\" is MP4): a frame every --frame-every ticks from tick --from up to --to, "
         "each the picture of --picture --annotate for that tick (988 x 680) doubled in both directions, every pixel "
         "a square of four, so that 4:2:0 keeps every line: 1976 x 1360. Encoded in this process; on a terminal a "
         "line on stderr shows the progress.",
         false, "mp4 webm", true}.Is(TKind::Video),
        TOptionSpec{"fps", "F", "frames per second of the video, a whole number from {range} (default 30; needs --video)"}
            .Whole(1, MaxFps).Needing("--video FILE"),
        TOptionSpec{"frame-every", "N",
                    "a frame of the video every N ticks, {range} (default: the N with which the video lasts about a "
                    "minute, that is the number of ticks from --from to --to divided by 60 x F and rounded, at least "
                    "1; 3 for 5000 ticks at 30 frames per second; needs --video)"}
            .Whole(1, LastTick, "ticks").Needing("--video FILE"),
        TOptionSpec{"yuv444", nullptr,
                    "encode the video at the picture's own size (988 x 680) in 4:4:4 colour instead: as sharp, a "
                    "smaller file made in less time, but many browsers and presentation programs do not play it "
                    "(needs --video)"}
            .Needing("--video FILE"),
        TOptionSpec{"from", "T", "trace and video only from tick T on, {range} (needs --trace or --video)"}
            .Number(TKind::Tick, 1, ThroughTheRun).Needing("--trace FILE or --video FILE"),
        TOptionSpec{"to", "T", "trace and video only up to tick T (needs --trace or --video)"}
            .Number(TKind::Tick, 1, ThroughTheRun).Needing("--trace FILE or --video FILE"),
        ScenarioOption,
        SetOption,
        SaveScenarioOption,
        MinGapOption,
        MinTimeGapOption,
    },
    RunDetails,
    "run --length 3 --ticks 700 --events events.csv\n"
    "run --length 10 --seed 42 --trace trace.csv --every 50\n"
    "run --length 5 --set-length2 1000:2 --json\n"
    "run --length 6 --seed 1 --picture track.png --at 2500\n"
    "run --length 4 --events - | grep braking\n"
    "run --length 10 --detector 300 --detector 5000 --crossings crossings.csv\n"
    "run --length 5 --trace trace.csv --every 1 --lane 2 --vehicles 1:20 --to 1500 --on-track\n"
    "run --length 10 --seed 1 --video run.mp4",
};

const TCommandSpec CompareSpec = {
    "compare",
    "runs train lengths 1 to 10 and prints one row per length and lane",
    "compare [OPTIONS]",
    "Runs train lengths 1 to 10 (or those given) with one fixed seed (0; colours never affect motion) and prints "
    "one row per length and lane with the summary metrics of \"run\" (see \"traincmp-cli run --help\" for their "
    "definitions).",
    {
        TOptionSpec{"ticks", "T", "ticks per run, {range} (default 5000)"}.Whole(1, LastTick),
        TOptionSpec{"lengths", "LIST",
                    "the train lengths to run, each {range} once: A:B, A:B:STEP or N1,N2,... (default 1:10)"}
            .Number(TKind::WholeList, 1, MaxTrainLength, "train lengths"),
        TOptionSpec{"detector", "X", "a detector at X metres, as for run.", true}
            .Whole(1, static_cast<int64_t>(TrackEndMetres), "metres").AtMost(MaxDetectors),
        TOptionSpec{"csv", "FILE", "also write the rows as CSV, one column per metric", false, "csv"}.Is(TKind::File),
        TOptionSpec{"plot", "FILE",
         "a chart of small multiples against train length, lane 1 and lane 2 as two series: time from entry to line "
         "speed, travel time to 5 km, flow at the farthest detector (with the inflow), smallest time gap at line "
         "speed, rms acceleration while forming and in manoeuvres; .png, .svg or .pdf by the extension. With --sweep, "
         "the same against the swept parameter, for one train length and one swept parameter",
         false, "png svg pdf", true}.Is(TKind::Figure),
        TOptionSpec{"plot-energy", "FILE",
                    "a chart of each rule's energy per vehicle-km against train length, with and without drafting, "
                    "and the share drafting saves; .png, .svg or .pdf by the extension",
                    false, "png svg pdf", true}
            .Is(TKind::Figure),
        {"json", nullptr, "print a list of what \"run --json\" prints, one per length, instead of a table (each with compare's provenance)"},
        ScenarioOption,
        SetOption,
        SaveScenarioOption,
        MinGapOption,
        MinTimeGapOption,
        SweepOption,
        ShardOption,
    },
    CompareDetails,
    "compare --ticks 3000 --csv compare.csv\n"
    "compare --lengths 1,5,10 --json\n"
    "compare --plot compare.svg\n"
    "compare --plot-energy energy.png\n"
    "compare --lengths 3,10 --sweep spacing_px=12:20:2 --csv spacing.csv\n"
    "compare --sweep slow_mps=2,3.5,5 --sweep close_m=3:6:1.5 --shard 2/4 --csv part2.csv\n"
    "compare --lengths 10 --sweep slow_mps=2:6:0.5 --plot slow.png",
};

const TCommandSpec CapacitySpec = {
    "capacity",
    "the densest inflow each rule forms trains from without an overlap, per train length",
    "capacity [OPTIONS]",
    "Runs every train length at every queue spacing of a range, runs of 5000 ticks (or --ticks), and prints for each "
    "lane and length its capacity: scanning the spacings from the largest down, the last before the first at which "
    "a vehicle of the lane passes the one ahead (a gap below 0 m, as \"overlaps\" in run's summary), with that "
    "overlapping spacing, its first tick with an overlap and its vehicle-ticks. Every spacing is run, none skipped "
    "by bisection, so a rule that overlaps at some spacings and not at denser ones is not mistaken.",
    {
        TOptionSpec{"ticks", "T",
                    "ticks per run, {range} (default 5000): the horizon within which a spacing must run free of "
                    "conflict; the least spacing scanned follows from it"}
            .Whole(1, LastTick),
        TOptionSpec{"lengths", "LIST",
                    "the train lengths, each {range} once: A:B, A:B:STEP or N1,N2,... (default 1:10)"}
            .Number(TKind::WholeList, 1, MaxTrainLength, "train lengths"),
        {"spacings", "LIST",
         "the spacings scanned in px, at least two, as A:B, A:B:STEP or N1,N2,..., within the range of a run with "
         "the longest train (default: from the least of that range, 6, up to 30, or less when the range ends "
         "below); a capacity's overlap_px is then the next smaller spacing scanned"},
        TOptionSpec{"csv", "FILE",
                    "also write the rows as CSV, the columns below (a field empty where there is none)",
                    false, "csv"}
            .Is(TKind::File),
        {"json", nullptr, "print the rows as JSON instead of a table"},
        TOptionSpec{"plot", "FILE",
                    "a chart of the frontier: each lane's capacity inflow against train length, each with a bar up to "
                    "the inflow that overlapped, and an open marker with an arrow up where no spacing scanned "
                    "overlapped; with --sweep, against the swept parameter, a line per train length (at most 4, one "
                    "swept parameter); .png, .svg or .pdf by the extension",
                    false, "png svg pdf", true}
            .Is(TKind::Figure),
        ScenarioOption,
        TOptionSpec{"set", "NAME=VALUE",
                    "set a scenario parameter ({parameters but spacing_px}; see Scenarios below), after those of "
                    "--scenario, each parameter once; not spacing_px, which capacity scans (nor may the --scenario file "
                    "set it)",
                    true},
        TOptionSpec{"sweep", "NAME=A:B[:STEP]",
                    "find the capacities at each value of a scenario parameter ({parameters but spacing_px}; not "
                    "spacing_px, which capacity scans), as compare's --sweep gives them (a grid of several); one row "
                    "per point, length and lane, with a column per parameter",
                    true},
        TOptionSpec{"shard", "K/N",
                    "find only part K of N (1 <= K <= N) of the grid's rows, in their order, each point and length "
                    "with all its spacings: the N parts' CSV files, each with its header, concatenated with the "
                    "first header only, are the whole grid's CSV byte for byte"},
        SaveScenarioOption,
        MinGapOption,
        MinTimeGapOption,
    },
    CapacityDetails,
    "capacity --csv capacity.csv\n"
    "capacity --lengths 3:10 --spacings 8:24 --set slow_mps=4.5\n"
    "capacity --plot frontier.png\n"
    "capacity --lengths 3:5 --sweep slow_mps=2:5 --plot slow.png\n"
    "capacity --lengths 2:10 --min-gap-m 2 --csv safe.csv",
};

const TCommandSpec ProfilesSpec = {
    "profiles",
    "the speed-profile tables as CSV, or their checksums",
    "profiles [OPTIONS]",
    "Writes the speed profiles as CSV, one row per step of 0.01 s, steps 0 to 5000. Without --csv and --checksum "
    "the CSV goes to stdout.",
    {
        TOptionSpec{"csv", "FILE", "write the CSV to FILE", false, "csv"}.Is(TKind::File),
        {"checksum", nullptr,
         "print one line per table, \"NAME 0x%016llx\", in the order GapProfile GapSteps SlowProfile RiseProfile "
         "RiseFromSlowProfile BrakeProfile SplitAllowance: the 64-bit FNV-1a hash (offset basis 0xcbf29ce484222325, "
         "prime 0x100000001b3) of the table's entries in index order, each extended entry as its 10 significant "
         "bytes in memory order, each 32-bit entry as 4 bytes little-endian. Two builds that print the same lines "
         "compute identical tables."},
        {"set", "slow_mps=VALUE",
         "the tables of a scenario whose lane 2 slows to VALUE m/s (see run's Scenarios), the one parameter that "
         "changes a table; the other parameters change which rows a run reads, not the tables"},
    },
    ProfilesDetails,
    "profiles --checksum\n"
    "profiles --set slow_mps=2.5 --checksum",
};

const TCommandSpec* const Commands[4] = {&RunSpec, &CompareSpec, &CapacitySpec, &ProfilesSpec};

std::string MainHelp() {
  std::string text =
      "Usage: traincmp-cli COMMAND [OPTIONS]\n\n" +
      Wrapped("Runs the two train-forming rules of traincmp without a window and reports them as numbers, CSV "
              "files, pictures and videos. Both lanes receive the same stream of 1000 vehicles; lane 1 closes a train "
              "up behind a leader that keeps 8 m/s, lane 2 slows every vehicle to 3.5 m/s first. A run lasts at "
              "most 5000 ticks of 0.0556 s.",
              0, 0) +
      "\n\nCommands:\n";
  for (const TCommandSpec* c : Commands) {
    const std::string name = c->Name;
    text += "  " + name + std::string(11 - name.size(), ' ') + Wrapped(c->Summary, 13, 13) + "\n";
  }
  text +=
      "\nOptions:\n"
      "  -h, --help     this help; \"traincmp-cli COMMAND --help\" explains a command\n"
      "  -v, --version  the program's version\n\nExamples:\n";
  for (const TCommandSpec* c : Commands) {
    const std::string examples = c->Examples;
    text += "  traincmp-cli " + examples.substr(0, examples.find('\n')) + "\n";
  }
  text += "\n" +
          Wrapped("Exit status: 0 done, 1 a failure (for example an output file that cannot be written), 2 bad "
                  "usage. Errors are one line on stderr.",
                  0, 0) +
          "\n\n" +
          Wrapped("Outputs: every file is written to a temporary beside it, and all of them replace their targets "
                  "together only when all are complete and synced, so a failed command changes no file. A FIFO or "
                  "device (/dev/null) is written through, never replaced. FILE \"-\" is standard output (one output "
                  "only; the summary then goes to stderr). Numbers are written with '.' in every locale.",
                  0, 0) +
          "\n";
  return text;
}
