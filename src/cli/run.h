#pragma once
// One headless run of both lanes, driven through the same set-up, passes and drawing
// as the window's run loop, with what the companion tool measures and writes about it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "sim/lanes.h"
#include "sim/units.h"

// Lane 2's train length set to Length just before the passes of tick Tick.
struct TLengthChange {
  int32_t Tick;
  int32_t Length;
};

// Per-lane summary; see the companion tool's documentation for the exact definitions.
struct TLaneSummary {
  int32_t TrainsStarted = 0;
  int32_t TrainsAtLineSpeed = 0;
  int32_t TrainsSplit = 0;
  int32_t VehiclesPastEnd = 0;
  std::optional<double> MeanTimeToAccel, MaxTimeToAccel;          // s
  std::optional<double> MeanTimeToLineSpeed, MaxTimeToLineSpeed;  // s
  std::optional<double> MeanLineSpeedDistance;                    // m
  std::optional<double> MinGap;                                   // m
  int32_t MinGapTick = 0;
  int32_t MinGapVehicle = 0;  // the rear vehicle of the closest pair
  double Throughput = 0;      // vehicles per hour
};

// Receives the rows of the events file, the trace file and the space-time samples.
// Lines are handed over complete, with their newline.
class TRunSink {
 public:
  virtual ~TRunSink() = default;
  virtual void EventLine(const char* line, size_t length) = 0;
  virtual void TraceLine(const char* line, size_t length) = 0;
};

struct TRunOptions {
  int32_t Length = 10;
  int32_t Ticks = LastTick;
  uint64_t Seed = 0;
  std::vector<TLengthChange> LengthChanges;
  bool Events = false;
  int32_t TraceEvery = 0;        // 0: no trace
  std::optional<int32_t> PictureAt;  // tick whose picture is taken, 0..Ticks
  bool SpaceTime = false;
};

struct TRunResult {
  TLaneSummary Lanes[LaneCount];
  QImage Picture;    // when PictureAt was given
  QImage SpaceTime;  // when SpaceTime was asked for
};

// The header lines of the two CSV files.
extern const char* const EventsHeader;
extern const char* const TraceHeader;

// Builds the profile tables once per process; every run needs them.
void EnsureProfilesBuilt();

// Runs Options.Ticks ticks. Needs a QGuiApplication when a picture is asked for (text).
TRunResult RunOnce(const TRunOptions& options, TRunSink* sink);
