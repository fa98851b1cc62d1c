#pragma once
// Fleet set-up: the same stream of 1000 vehicles laid out in both lanes at the
// start of every run.
#include <cstdint>

class TScrollBar;
class TEdit;

// The set-up as RUN performs it: reads the train length from the scroll bar, shows it,
// lets the window process its pending messages once, then lays out the fleet.
void SetUpFleet(TScrollBar& ScrollBar1, TEdit& Edit1);

// Lays out both lanes from TrainLen1, TrainLen2 and Spacing: colours, seats, trains,
// positions, entry ticks and the Forming state. Draws colours from the platform's
// random generator.
void LayOutFleet();
