#pragma once
// The companion's drawing with Qt: the window's track picture through the display layer,
// the figures in PNG, SVG or PDF, and videos through FFmpeg. traincmp-cli-draw sets Drawing
// to one of these before it runs a command. Needs a QGuiApplication (text).
#include <memory>

#include <QImage>

#include "analysis/drawing.h"

class TVideoEncoder;

class TPictures final : public TDrawing {
 public:
  TPictures();
  ~TPictures();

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
  std::string CapacityPlot(TFigureFormat format, const std::vector<TCapacity>& capacities) override;

  bool OpenVideo(TVideoFormat format, TVideoColour colour, int32_t fps, std::string& error) override;
  bool AddFrame(const TAnnotation& annotation, std::string& error) override;
  bool FinishVideo(std::string& file, std::string& error) override;

  // The track picture as it is now, and as KeepTrack kept it (null until then).
  const QImage& Track() const;
  const QImage& Kept() const { return Kept_; }

 private:
  QImage Kept_;
  TAnnotation KeptAnnotation_;
  std::unique_ptr<TVideoEncoder> Video_;
};
