#pragma once
// The companion's drawing with Qt: the window's track picture through the display layer and
// the figures in PNG, SVG or PDF. traincmp-cli-draw sets Drawing to one of these before it
// runs a command. Videos need FFmpeg, which only traincmp-cli-video loads: it draws with a
// TVideoPictures (figures/video.h). Needs a QGuiApplication (text).
#include <QImage>

#include "analysis/drawing.h"

class TPictures : public TDrawing {
 public:
  TPictures();
  virtual ~TPictures();

  void NewTrack() override;
  void DrawTrack() override;
  void EraseDots() override;
  void WriteTrainNumbers() override;
  void KeepTrack(const TAnnotation& annotation) override;

  std::string TrackFigure(TFigureFormat format, bool annotate) override;
  std::string SpaceTimeFigure(TFigureFormat format, const TSpaceTimeData& diagram) override;
  std::string ComparePlot(TFigureFormat format, const std::vector<TRunReport>& reports) override;
  std::string SweepPlot(TFigureFormat format, const std::vector<TRunReport>& reports,
                        const std::string& parameter) override;
  std::string EnergyPlot(TFigureFormat format, const std::vector<TRunReport>& reports) override;
  std::string CapacityPlot(TFigureFormat format, const std::vector<TCapacity>& capacities,
                           const TCapacityChart& chart) override;

  // Here every video fails at once: this drawing makes none.
  bool OpenVideo(TVideoFormat format, TVideoColour colour, int32_t fps, std::string& error) override;
  bool AddFrame(const TAnnotation& annotation, std::string& error) override;
  bool FinishVideo(std::string& file, std::string& error) override;

  // The track picture as it is now (drawing what is still owed), and as KeepTrack kept it
  // (null until then).
  const QImage& Track();
  const QImage& Kept() const { return Kept_; }
  // The track picture as it stands, for a run's state kept with it (sim/snapshot.h), and such a
  // picture put back as the one drawn on.
  QImage SaveTrack();
  void RestoreTrack(const QImage& track);

 private:
  QImage Kept_;
  TAnnotation KeptAnnotation_;
  // A drawing of the track is owed until the picture is read or written on. Erasing the dots
  // before it is read makes it unseen: the erasing draws the same lines and covers the very
  // pixels of the dots (silver discs at the same places), so it is left out. A run drawn
  // for its last picture only then draws the track once a tick instead of twice.
  bool TrackOwed_ = false;
  // The last erasing left the lane lines out (EraseDotsLeavingLines): the same picture once the
  // lines are drawn whole, which the drawing of the track does. What reads the picture or
  // writes on it first has them restored, unless the track is owed.
  bool LinesLeftOut_ = false;
  // Dots were drawn since the last erasing (the track was drawn, or a picture put back). While
  // none were, erasing needs only the dots that may cover text (EraseDotsLeavingLines): a run
  // drawn for its last picture, or replayed to a tick, erases a few dots a tick instead of all.
  bool DotsShown_ = true;
  void PayTrack();
  void RestoreLines();
};
