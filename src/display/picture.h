#pragma once
// The track picture: the whole 5 km track unrolled into 12 rows of 939 pixels, both lanes
// of every row as lines, every vehicle as a 9 x 9 dot in its colour. Drawn off-screen and
// copied into the main window once per tick (the window's ShowPicture).
#include <cstdint>

#include "platform/graphics.h"
#include "sim/state.h"

constexpr int32_t PictureWidth = 937;
constexpr int32_t PictureHeight = 600;
constexpr int32_t PictureLeft = 0;  // where the picture sits in the window's client area
constexpr int32_t PictureTop = 50;
constexpr int32_t RowLength = 939;  // pixels of track per row
constexpr int32_t TrackRows = 12;
constexpr int32_t RowPitch = 50;

// The current picture; nullptr until the first CreatePicture.
extern TBitmap* Bitmap;

// A new silver picture replaces (and frees) the current one.
void CreatePicture();
// "1 km" .. "5 km" just above the lane-1 line where each distance falls.
void WriteKmLabels();
// Lane lines, then the dots of lane 1, then those of lane 2, in their current colours.
void DrawTrack();
// Lane lines, then every dot drawn over in silver at the place it was drawn.
void EraseDots();
// EraseDots without the lane lines: the silver dots only. The lines cut by earlier erasing
// stay cut. For a picture whose lines are drawn whole again (DrawTrack) before anything reads
// it: only the rows of the lines differ from what EraseDots leaves, and drawing the lines sets
// every pixel of those rows. RestoreErasedLines makes the picture what EraseDots would have
// left, where it is to be read or written on first. Without dotsShown (no dot was drawn since
// the last erasing: the track was owed and never drawn) only the dots that may cover text are
// erased, the rest being silver on silver or on the lines: the picture is the same once the
// track is drawn, and RestoreErasedLines then restores the lines under those only, which the
// drawing of the track draws whole before anything reads them.
void EraseDotsLeavingLines(bool dotsShown = true);
void RestoreErasedLines();
// Whether WriteTrainNumbers has a number to write.
bool TrainNumbersToWrite();
// The numbers of the trains that started braking in the last passes, each where its
// braking point falls, in the order the passes reported them.
void WriteTrainNumbers();

// The picture as it stands, and a picture so kept put back as the current one (a new picture
// first if there is none): for a run taken up again from a state kept with it (sim/snapshot.h).
// The copy shares its pixels until either is drawn on.
QImage SavePicture();
void RestorePicture(const QImage& picture);

// Where a vehicle at Pos is drawn: false while it is still queued (Pos < 0). Positions
// past the twelfth row map below the picture, where nothing is visible.
bool PositionToPoint(long double Pos, int32_t LaneOffset, int32_t& x, int32_t& y);
