#include "cli/help.h"

const char* const MainHelp = R"(Usage: traincmp-cli COMMAND [OPTIONS]

Runs the two train-forming rules of traincmp without a window and reports them as
numbers, CSV files and PNG pictures. Both lanes receive the same stream of 1000
vehicles; lane 1 closes a train up behind a leader that keeps 8 m/s, lane 2 slows
every vehicle to 3.5 m/s first. A run lasts at most 5000 ticks of 0.0556 s.

Commands:
  run        one run of both lanes: summary table, events, trace, pictures
  compare    runs train lengths 1 to 10 and prints one row per length and lane
  profiles   the speed-profile tables as CSV, or their checksums

Options:
  -h, --help     this help; "traincmp-cli COMMAND --help" explains a command
  -v, --version  the program's version

Examples:
  traincmp-cli run --length 4
  traincmp-cli run --length 10 --seed 7 --events events.csv --space-time st.png
  traincmp-cli compare --csv compare.csv
  traincmp-cli profiles --checksum

Exit status: 0 done, 1 a failure (for example an output file that cannot be
written), 2 bad usage. Errors are one line on stderr.

Outputs: every file is written to a temporary beside it, and all of them replace
their targets together only when all are complete and synced, so a failed command
changes no file. A FIFO or device (/dev/null) is written through, never replaced.
FILE "-" is standard output (one output only; the summary then goes to stderr).
Numbers are written with '.' in every locale.
)";

const char* const RunHelp = R"(Usage: traincmp-cli run --length N [OPTIONS]

Runs both lanes with trains of N vehicles for T ticks and prints a summary of
lane 1 beside lane 2 (a table, or JSON with --json).

Options:
  --length N          train length of both lanes, 1 to 10 (required)
  --ticks T           ticks to run, 1 to 5000 (default 5000); a tick is 0.0556 s
  --seed S            seed of the vehicle colours (0 to 18446744073709551615); without
                      it the seed comes from the clock and is printed, so the run can
                      be repeated. Colours never affect motion.
  --set-length2 T:N   set lane 2's train length to N (1 to 10) just before the passes
                      of tick T (1 to the last tick), as moving the train-length scroll
                      bar does in the window. Repeatable; applied in tick order.
  --events FILE       CSV of state changes: tick,lane,vehicle,from,to - one line for
                      every vehicle whose state after a tick's passes differs from its
                      state before them, ordered by tick, lane, vehicle. States:
                      forming, accelerating, cruising, braking, splitting.
  --trace FILE        CSV of every vehicle 1..1000 of both lanes after the passes of
                      each tick that is a multiple of E:
                      tick,lane,vehicle,state,pos_px,time_s,pos_m,speed_mps,color
                      pos_px has 21 significant digits and reads back exactly as an
                      extended (long double) value; speed_mps is this tick's move
                      in m/s; color is the vehicle's colour as #RRGGBB.
  --every E           trace period in ticks, 1 to 5000 (default 100; needs --trace)
  --picture FILE.png  the window's track picture once the passes of tick --at are
                      done, as the window shows it at the start of the next tick
  --at T              tick of the picture, 0 to the last tick (default: the last
                      tick; 0 is the picture before the first tick; needs --picture)
  --space-time FILE.png
                      time-distance diagram (1600 x 900): time across in s, distance
                      up in km, one line per vehicle coloured by its state, lane 1
                      left and lane 2 right
  --json              print the summary as JSON instead of a table
  -h, --help          this help

Summary, per lane (a tick is 0.0556 s, a pixel 0.444 m):
  A "train" is a group of consecutive vehicles of one lane that change from the
  same state to the same state in the same tick; its last vehicle is the one with
  the highest number. A vehicle "enters" the track in the first tick after whose
  passes its position is 0 or more.
  trains started         groups that leave forming
  trains at line speed   groups that reach cruising (42 m/s), directly or on the
                         way to a later state within the same tick
  trains split           groups that reach splitting
  vehicles past the end  vehicles whose position x 0.444 is 5000 m or more after
                         the last tick
  time, entry to accelerating  (tick the group leaves forming - tick its last
                         vehicle entered) x 0.0556 s; mean and maximum
  time, entry to line speed    the same up to the tick the group reaches cruising
  mean distance at line speed  position x 0.444 of the group's last vehicle after
                         the passes of the tick the group reaches cruising (m)
  smallest gap on the track    minimum over ticks (after the passes) and over
                         consecutive vehicles k-1, k both on the track (0 <= pos_m
                         < 5000) of (pos[k-1] - pos[k]) x 0.444 m; with its tick
                         and the rear vehicle k
  throughput at the end  vehicles past the end x 3600 / (T x 0.0556 s), per hour
  A time or distance is "-" (null in JSON) when no train qualified.

Examples:
  traincmp-cli run --length 3 --ticks 700 --events events.csv
  traincmp-cli run --length 10 --seed 42 --trace trace.csv --every 50
  traincmp-cli run --length 5 --set-length2 1000:2 --json
  traincmp-cli run --length 6 --seed 1 --picture track.png --at 2500
)";

const char* const CompareHelp = R"(Usage: traincmp-cli compare [OPTIONS]

Runs train lengths 1 to 10 with one fixed seed (0; colours never affect motion)
and prints one row per length and lane with the summary metrics of "run" (see
"traincmp-cli run --help" for their definitions).

Options:
  --ticks T     ticks per run, 1 to 5000 (default 5000)
  --csv FILE    also write the rows as CSV: length,lane,trains_started,
                trains_at_line_speed,trains_split,vehicles_past_end,
                mean_time_to_accel_s,max_time_to_accel_s,mean_time_to_line_speed_s,
                max_time_to_line_speed_s,mean_line_speed_distance_m,min_gap_m,
                min_gap_tick,min_gap_vehicle,throughput_veh_per_h
                (an empty field where there is nothing to report)
  --json        print the rows as JSON instead of a table
  -h, --help    this help

Example:
  traincmp-cli compare --ticks 3000 --csv compare.csv
)";

const char* const ProfilesHelp = R"(Usage: traincmp-cli profiles [OPTIONS]

Writes the speed profiles as CSV, one row per step of 0.01 s, steps 0 to 5000:
  step,time_s,slow_mps,rise_mps,rise_from_slow_mps,brake_mps,gap9_mps,...,gap81_mps
gapR_mps is row R of the gap-closing profile (a gap of R x 0.5 m; rows 9, 18, ...,
81 are the ones trains of up to 10 vehicles use). Values in m/s with 21
significant digits. Without --csv and --checksum the CSV goes to stdout.

Options:
  --csv FILE    write the CSV to FILE
  --checksum    print one line per table, "NAME 0x%016llx", in the order GapProfile
                GapSteps SlowProfile RiseProfile RiseFromSlowProfile BrakeProfile
                SplitAllowance: the 64-bit FNV-1a hash (offset basis
                0xcbf29ce484222325, prime 0x100000001b3) of the table's entries in
                index order, each extended entry as its 10 significant bytes in
                memory order, each 32-bit entry as 4 bytes little-endian. Two builds
                that print the same lines compute identical tables.
  -h, --help    this help

Examples:
  traincmp-cli profiles > profiles.csv
  traincmp-cli profiles --checksum
)";
