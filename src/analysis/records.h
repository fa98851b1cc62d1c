#pragma once
// The rows a run hands its sink (TRunSink, run.h) as records: a state change, a crossing of a
// detector, a vehicle at a tick of the trace. The CSV files are one writer of them (TCsvRunSink);
// a front end may keep them as they are.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/colors.h"
#include "sim/state.h"

// A vehicle's change of state in the passes of a tick (a row of the events file).
struct TEventRecord {
  int32_t Tick, Lane, Vehicle;
  TState From, To;
  int32_t Train;  // its train at the end of the tick, 0 for none
};

// A vehicle's first position at or past a detector (a row of the crossings file).
struct TCrossingRecord {
  int32_t Lane, Vehicle, DetectorMetres, Tick;
};

// A vehicle after the passes of a tick (a row of the trace): where it is and how it moves.
struct TTraceRecord {
  int32_t Tick, Lane, Vehicle;
  TState State;
  long double PosPx, Seconds, PosMetres, SpeedMps;
  TColor Color;
  int32_t Train;  // 0 for none
  // To the vehicle ahead, for a vehicle on the track that has one (the time gap while it moves).
  std::optional<long double> GapMetres, TimeGapSeconds, ClosingMps;
  // From its positions in this tick and the ones before, as far as the run has them.
  std::optional<long double> AccelMps2, JerkMps3;
  // The energy measure's (analysis/energy.h): the power of this tick, for a vehicle on the
  // track, and the vehicle's energy so far.
  std::optional<double> PowerKw;
  double EnergyKj;
};

// The header lines of the CSV files.
extern const char* const EventsHeader;
extern const char* const TraceHeader;
extern const char* const CrossingsHeader;

// The places the trace writes a position in metres with, and every other decimal of it.
constexpr int32_t TraceMetresPlaces = 3;
constexpr int32_t TracePlaces = 4;
// The places of the energy measure's power and energy.
constexpr int32_t TraceEnergyPlaces = 6;

// A decimal with `places` places, as the CSV files write it: "12.3456".
std::string FixedText(long double value, int32_t places);
// A position in pixels as the trace writes it: every digit that tells its long double.
std::string PixelsText(long double pixels);
// A train number as the CSV files write it: empty for none.
std::string TrainText(int32_t train);

// Each record as its file's row, with its newline, into `out` (of at least CsvRowSize
// bytes); the row's length.
constexpr size_t CsvRowSize = 448;
size_t EventCsv(const TEventRecord& record, char* out);
size_t CrossingCsv(const TCrossingRecord& record, char* out);
size_t TraceCsv(const TTraceRecord& record, char* out);
