#include "figures/pictures.h"

#include "figures/metadata.h"

#include <QPainter>

#include "figures/annotate.h"
#include "figures/chart.h"
#include "figures/energy_chart.h"
#include "figures/diagram.h"
#include "figures/figure.h"
#include "figures/png.h"
#include "display/picture.h"

namespace {

std::string BytesOf(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<size_t>(bytes.size())); }

}  // namespace

TPictures::TPictures() = default;
TPictures::~TPictures() = default;

void TPictures::NewTrack() {
  TrackOwed_ = false;  // the picture it was owed on is gone
  LinesLeftOut_ = false;
  DotsShown_ = true;  // nothing known of the picture drawn on: erased whole
  CreatePicture();
  WriteKmLabels();
  Kept_ = QImage();
}

void TPictures::PayTrack() {
  if (TrackOwed_) {
    ::DrawTrack();
    DotsShown_ = true;
    LinesLeftOut_ = false;  // drawn whole
  }
  TrackOwed_ = false;
}

void TPictures::RestoreLines() {
  if (LinesLeftOut_) ::RestoreErasedLines();
  LinesLeftOut_ = false;
}

void TPictures::DrawTrack() {
  PayTrack();
  TrackOwed_ = true;
}

void TPictures::EraseDots() {
  TrackOwed_ = false;
  ::EraseDotsLeavingLines(DotsShown_);
  DotsShown_ = false;
  LinesLeftOut_ = true;
}

void TPictures::WriteTrainNumbers() {
  PayTrack();
  if (!::TrainNumbersToWrite()) return;
  RestoreLines();
  ::WriteTrainNumbers();
}

const QImage& TPictures::Track() {
  if (!TrackOwed_) RestoreLines();
  PayTrack();
  return Bitmap->Image();
}

QImage TPictures::SaveTrack() {
  Track();
  return ::SavePicture();
}

void TPictures::RestoreTrack(const QImage& track) {
  TrackOwed_ = false;
  LinesLeftOut_ = false;
  DotsShown_ = true;  // as it was kept, with its dots
  ::RestorePicture(track);
}

void TPictures::KeepTrack(const TAnnotation& annotation) {
  Kept_ = Track().copy();
  KeptAnnotation_ = annotation;
}

std::string TPictures::TrackFigure(TFigureFormat format, bool annotate) {
  if (format == TFigureFormat::Png && !annotate) return PngOf(Kept_, TrackPngEncoding);  // exactly the window's pixels
  const QImage& track = Kept_;
  const TAnnotation annotation = KeptAnnotation_;
  return BytesOf(RenderFigure(format, annotate ? AnnotatedSize(track.size()) : track.size(), "Track picture",
                              [&](QPainter& painter) {
                                if (annotate)
                                  DrawAnnotated(painter, track, annotation);
                                else
                                  painter.drawImage(QPoint(0, 0), track);
                              }));
}

std::string TPictures::SpaceTimeFigure(TFigureFormat format, const TSpaceTimeData& diagram) {
  return BytesOf(RenderFigure(format, SpaceTimeSize(diagram), QString::fromStdString(diagram.Title),
                              [&](QPainter& painter) { DrawSpaceTime(painter, diagram); }, DiagramPngEncoding));
}

// The charts are results: each carries where it came from (figures/metadata.h). The pictures
// of a run are the run's own pixels, the same whatever file they are written to.
std::string TPictures::ComparePlot(TFigureFormat format, const std::vector<TRunReport>& reports) {
  return WithProvenance(format,
                        BytesOf(RenderFigure(format, ComparePlotSize(), "Lane 1 against lane 2",
                                             [&](QPainter& painter) { DrawComparePlot(painter, reports); })),
                        "Lane 1 against lane 2");
}

std::string TPictures::SweepPlot(TFigureFormat format, const std::vector<TRunReport>& reports,
                                 const std::string& parameter) {
  const QString title = "Lane 1 against lane 2 by " + QString::fromStdString(parameter);
  return WithProvenance(format,
                        BytesOf(RenderFigure(format, ComparePlotSize(), title,
                                             [&](QPainter& painter) { DrawSweepPlot(painter, reports, parameter); })),
                        title.toStdString());
}

std::string TPictures::EnergyPlot(TFigureFormat format, const std::vector<TRunReport>& reports) {
  return BytesOf(RenderFigure(format, EnergyPlotSize(), "Energy of each rule",
                              [&](QPainter& painter) { DrawEnergyPlot(painter, reports); }));
}

std::string TPictures::CapacityPlot(TFigureFormat format, const std::vector<TCapacity>& capacities,
                                    const TCapacityChart& chart) {
  return WithProvenance(format,
                        BytesOf(RenderFigure(format, ComparePlotSize(), "Capacity of each rule",
                                             [&](QPainter& painter) { DrawCapacityPlot(painter, capacities, chart); })),
                        "Capacity of each rule");
}

bool TPictures::OpenVideo(TVideoFormat, TVideoColour, int32_t, std::string& error) {
  error = "this program makes no videos; traincmp-cli hands them to traincmp-cli-video";
  return false;
}

bool TPictures::AddFrame(const TAnnotation&, std::string& error) { return OpenVideo({}, {}, 0, error); }

bool TPictures::FinishVideo(std::string&, std::string& error) { return OpenVideo({}, {}, 0, error); }
