#pragma once
// The time-distance diagram of both lanes: time across, distance up, one line per
// vehicle coloured by its state, lane 1 on the left and lane 2 on the right.
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "sim/lanes.h"
#include "sim/state.h"

struct TSpaceTimeSamples {
  int32_t Ticks = 0;                // length of the run
  std::string Title;                // caption above the two panels
  std::vector<int32_t> SampleTicks; // ticks sampled, ascending, 0 (the set-up) first
  // Per lane, per sample, per vehicle 1..1000 (index 0..999): position in metres and state.
  std::vector<float> Metres[LaneCount];
  std::vector<uint8_t> States[LaneCount];
};

// One panel of 800 pixels per lane, side by side in the order of the table of lanes.
constexpr int32_t SpaceTimePanelPitch = 800;
constexpr int32_t SpaceTimeWidth = SpaceTimePanelPitch * LaneCount;
constexpr int32_t SpaceTimeHeight = 900;

// Needs a QGuiApplication (axis labels and legend are text).
QImage RenderSpaceTime(const TSpaceTimeSamples& samples);
