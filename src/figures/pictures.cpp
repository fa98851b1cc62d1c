#include "figures/pictures.h"

#include <QBuffer>
#include <QPainter>

#include "figures/annotate.h"
#include "figures/chart.h"
#include "figures/diagram.h"
#include "figures/figure.h"
#include "figures/video.h"
#include "display/picture.h"

namespace {

std::string BytesOf(const QByteArray& bytes) { return std::string(bytes.constData(), static_cast<size_t>(bytes.size())); }

// An image as PNG, pixel for pixel; empty when it cannot be encoded.
std::string PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
  return BytesOf(bytes);
}

}  // namespace

TPictures::TPictures() = default;
TPictures::~TPictures() = default;

void TPictures::NewTrack() {
  CreatePicture();
  WriteKmLabels();
  Kept_ = QImage();
}

void TPictures::DrawTrack() { ::DrawTrack(); }

void TPictures::EraseDots() { ::EraseDots(); }

void TPictures::WriteTrainNumbers() { ::WriteTrainNumbers(); }

const QImage& TPictures::Track() const { return Bitmap->Image(); }

void TPictures::KeepTrack(const TAnnotation& annotation) {
  Kept_ = Bitmap->Image().copy();
  KeptAnnotation_ = annotation;
}

std::string TPictures::TrackFigure(TFigureFormat format, bool annotate) {
  if (format == TFigureFormat::Png && !annotate) return PngOf(Kept_);  // exactly the window's pixels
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
                              [&](QPainter& painter) { DrawSpaceTime(painter, diagram); }));
}

std::string TPictures::ComparePlot(TFigureFormat format, const std::vector<TRunReport>& reports) {
  return BytesOf(RenderFigure(format, ComparePlotSize(), "Lane 1 against lane 2",
                              [&](QPainter& painter) { DrawComparePlot(painter, reports); }));
}

std::string TPictures::SweepPlot(TFigureFormat format, const std::vector<TRunReport>& reports,
                                 const std::string& parameter) {
  return BytesOf(RenderFigure(format, ComparePlotSize(), "Lane 1 against lane 2 by " + QString::fromStdString(parameter),
                              [&](QPainter& painter) { DrawSweepPlot(painter, reports, parameter); }));
}

std::string TPictures::CapacityPlot(TFigureFormat format, const std::vector<TCapacity>& capacities) {
  return BytesOf(RenderFigure(format, ComparePlotSize(), "Capacity of each rule",
                              [&](QPainter& painter) { DrawCapacityPlot(painter, capacities); }));
}

bool TPictures::OpenVideo(TVideoFormat format, TVideoColour colour, int32_t fps, std::string& error) {
  Video_ = std::make_unique<TVideoEncoder>();
  if (Video_->Open(format, colour, VideoFrameSize(QSize(PictureWidth, PictureHeight)), fps)) return true;
  error = Video_->Error();
  return false;
}

bool TPictures::AddFrame(const TAnnotation& annotation, std::string& error) {
  if (Video_->Add(VideoFrame(Bitmap->Image(), annotation))) return true;
  error = Video_->Error();
  return false;
}

bool TPictures::FinishVideo(std::string& file, std::string& error) {
  QByteArray bytes;
  if (!Video_->Finish(bytes)) {
    error = Video_->Error();
    return false;
  }
  file = BytesOf(bytes);
  return true;
}
