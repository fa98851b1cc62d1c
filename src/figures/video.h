#pragma once
// Videos of a run: each frame is the annotated track picture (--annotate), padded to even
// dimensions, encoded in this process with FFmpeg's libraries as H.264 in MP4 or VP9 in
// WebM, doubled in 4:2:0 colour or at its own size in 4:4:4. Only traincmp-cli-video links
// this (and FFmpeg with its codecs), so that no other drawing loads them. The file is made in memory and handed over whole, so that it goes through the
// outputs' temporary files like any other output, and an MP4 can carry its index at the
// front (it plays while it loads) even when it is written to a pipe.
#include <cstdint>
#include <memory>
#include <string>

#include <QByteArray>
#include <QImage>
#include <QSize>

#include "figures/annotate.h"
#include "figures/pictures.h"
#include "analysis/formats.h"

// The size of a frame for a track picture of size `track`: the annotated picture, rounded
// up to even dimensions (the encoders' 4:2:0 colour needs pairs of pixels).
QSize VideoFrameSize(QSize track);
// The frame: the annotated picture at the top left, any padding in the strip's background.
QImage VideoFrame(const QImage& track, const TAnnotation& annotation);
// The same drawn over `frame` (RGB32, of VideoFrameSize), so that one image serves every
// frame of a video: every pixel of it when `whole`, else only what changes from the frame
// it holds, one of the same run (RedrawAnnotated).
void DrawVideoFrame(QImage& frame, const QImage& track, const TAnnotation& annotation, bool whole);

// The planes of an RGB32 picture in BT.601 studio-range YUV, each pixel's colour its own:
// at its own size in 4:4:4, or `doubled` in 4:2:0 (each brightness repeated in a square
// of 2 x 2, each colour difference once, 4:2:0 having one for every such square).
// `planes` and `strides` are Y, U and V, large enough for the size they get. With `last`,
// the picture whose conversion the planes already hold, only the rows that differ from it
// are converted, and copied into it; a `last` of another size or format becomes a copy of
// `picture` after a conversion of every row.
void YuvOf(const QImage& picture, bool doubled, uint8_t* const planes[3], const int strides[3],
           QImage* last = nullptr);

class TVideoEncoder {
 public:
  TVideoEncoder();
  ~TVideoEncoder();
  TVideoEncoder(const TVideoEncoder&) = delete;
  TVideoEncoder& operator=(const TVideoEncoder&) = delete;

  // Sets up the encoder and the container for frames of `size` (even) at `fps` frames per
  // second, encoded doubled or at their own size as `colour` says. False with Error() set
  // when the encoder cannot be had or opened.
  bool Open(TVideoFormat format, TVideoColour colour, QSize size, int32_t fps);
  // Encodes the next frame (of the size given to Open); false with Error() set on failure.
  bool Add(const QImage& frame);
  // Encodes what is still held back and ends the file; `file` gets its bytes.
  bool Finish(QByteArray& file);

  int64_t Frames() const { return Frames_; }
  const std::string& Error() const { return Error_; }

 private:
  struct TState;
  bool Fail(const char* what, int error);
  bool WritePackets();

  std::unique_ptr<TState> State_;
  int64_t Frames_ = 0;
  std::string Error_;
};

// The drawing of traincmp-cli-video: the pictures and figures of TPictures, and videos.
class TVideoPictures final : public TPictures {
 public:
  TVideoPictures();
  ~TVideoPictures() override;

  bool OpenVideo(TVideoFormat format, TVideoColour colour, int32_t fps, std::string& error) override;
  bool AddFrame(const TAnnotation& annotation, std::string& error) override;
  bool FinishVideo(std::string& file, std::string& error) override;

 private:
  std::unique_ptr<TVideoEncoder> Video_;
  QImage Frame_;  // drawn over for each frame
};
