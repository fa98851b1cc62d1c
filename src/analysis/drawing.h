#pragma once
// What the companion draws, seen from the commands and the runs, which are plain C++.
// Drawing needs Qt Gui, its fonts and, for videos, FFmpeg: dozens of libraries that cost
// more to load than a whole run. So traincmp-cli links none of them and hands every command
// that draws over to traincmp-cli-draw (main.cpp), the same program with the drawing,
// which sets Drawing to its implementation (figures/pictures.h) before any command runs.
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/formats.h"
#include "kinematics/scenario.h"
#include "sim/lanes.h"

struct TRunReport;
struct TCapacity;
struct TCapacityChart;
struct TSpaceTimeData;

// What the strip under a track picture says: its tick and the lanes' train lengths then.
struct TAnnotation {
  int32_t Tick = 0;
  int32_t Lengths[MaxLaneCount] = {};  // in the order of the table of lanes
};

class TDrawing {
 public:
  // The track picture of a run, drawn as the window's RUN draws it: a new picture with its
  // labels, the track with its dots, the dots erased, the numbers of the trains that
  // started braking in the last passes.
  virtual void NewTrack() = 0;
  virtual void DrawTrack() = 0;
  virtual void EraseDots() = 0;
  virtual void WriteTrainNumbers() = 0;
  // The track picture as it is now becomes the picture TrackFigure writes.
  virtual void KeepTrack(const TAnnotation& annotation) = 0;

  // The files' bytes; empty when the figure cannot be made. The kept track picture, exactly
  // the window's pixels as PNG, or with the strip under it.
  virtual std::string TrackFigure(TFigureFormat format, bool annotate) = 0;
  virtual std::string SpaceTimeFigure(TFigureFormat format, const TSpaceTimeData& diagram) = 0;
  virtual std::string ComparePlot(TFigureFormat format, const std::vector<TRunReport>& reports) = 0;
  // The runs of one length against the values of the swept parameter; capacity's frontier.
  virtual std::string SweepPlot(TFigureFormat format, const std::vector<TRunReport>& reports,
                                const std::string& parameter) = 0;
  // Each rule's energy per vehicle-km against the train length, with and without drafting.
  virtual std::string EnergyPlot(TFigureFormat format, const std::vector<TRunReport>& reports) = 0;
  virtual std::string CapacityPlot(TFigureFormat format, const std::vector<TCapacity>& capacities,
                                   const TCapacityChart& chart) = 0;

  // A video of track pictures, each with its strip. False with `error` set on failure.
  virtual bool OpenVideo(TVideoFormat format, TVideoColour colour, int32_t fps, std::string& error) = 0;
  // Adds the track picture as it is now as the next frame.
  virtual bool AddFrame(const TAnnotation& annotation, std::string& error) = 0;
  // Ends the video; `file` gets its bytes.
  virtual bool FinishVideo(std::string& file, std::string& error) = 0;

 protected:
  ~TDrawing() = default;
};

// The drawing of this program; null in traincmp-cli, which draws nothing.
extern TDrawing* Drawing;
