#include "figures/video.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <QColor>
#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "base/colors.h"
#include "figures/figure.h"
#include "display/picture.h"

QSize VideoFrameSize(QSize track) {
  const QSize annotated = AnnotatedSize(track);
  return QSize((annotated.width() + 1) / 2 * 2, (annotated.height() + 1) / 2 * 2);
}

QImage VideoFrame(const QImage& track, const TAnnotation& annotation) {
  QImage frame(VideoFrameSize(track.size()), QImage::Format_RGB32);
  DrawVideoFrame(frame, track, annotation, true);
  return frame;
}

void DrawVideoFrame(QImage& frame, const QImage& track, const TAnnotation& annotation, bool whole) {
  QPainter painter(&frame);
  if (!whole) {
    RedrawAnnotated(painter, track, annotation);
    return;
  }
  const QSize annotated = AnnotatedSize(track.size());
  // The annotated picture covers all but the padding to even dimensions.
  const QColor background(AnnotationBackground);
  painter.fillRect(QRect(annotated.width(), 0, frame.width() - annotated.width(), frame.height()), background);
  painter.fillRect(QRect(0, annotated.height(), annotated.width(), frame.height() - annotated.height()), background);
  DrawAnnotated(painter, track, annotation);
}

namespace {

// The BT.601 studio-range YUV of each colour, as FFmpeg's converter makes it (point sampled,
// each pixel's colour its own, so a colour converts the same wherever it stands). A frame has
// few colours, the track's and the strip's, so each is converted once, by the converter, and
// looked up after.
class TYuvColours {
 public:
  struct TYuv {
    uint8_t Y, U, V;
  };
  TYuvColours()
      : Scaler_(sws_getContext(Side, Side, AV_PIX_FMT_RGB32, Side, Side, AV_PIX_FMT_YUV444P,
                               SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr)) {}
  TYuvColours(const TYuvColours&) = delete;
  TYuvColours& operator=(const TYuvColours&) = delete;
  ~TYuvColours() { sws_freeContext(Scaler_); }

  // Whether the converter could be set up; the encoder does not open without it.
  bool Ready() const { return Scaler_ != nullptr; }

  TYuv Of(QRgb colour) {
    const auto known = Known_.find(colour);
    if (known != Known_.end()) return known->second;
    // A small picture of the one colour, converted as a whole frame would be.
    TYuv yuv{16, 128, 128};
    if (Scaler_ != nullptr) {
      QRgb source[Side * Side];
      std::fill(std::begin(source), std::end(source), colour);
      uint8_t planes[3][Side * Side];
      const uint8_t* from[1] = {reinterpret_cast<const uint8_t*>(source)};
      const int fromStride[1] = {Side * static_cast<int>(sizeof(QRgb))};
      uint8_t* to[3] = {planes[0], planes[1], planes[2]};
      const int toStride[3] = {Side, Side, Side};
      sws_scale(Scaler_, from, fromStride, 0, Side, to, toStride);
      yuv = TYuv{planes[0][0], planes[1][0], planes[2][0]};
    }
    Known_.emplace(colour, yuv);
    return yuv;
  }

 private:
  static constexpr int Side = 8;
  SwsContext* const Scaler_;
  std::unordered_map<QRgb, TYuv> Known_;
};

TYuvColours& YuvColours() {
  static TYuvColours colours;
  return colours;
}

// YuvOf for one size of brightness plane, so that the loop over the pixels has no choice in it.
template <bool Doubled>
void YuvRows(const QImage& picture, uint8_t* const planes[3], const int strides[3], QImage* last) {
  constexpr int scale = Doubled ? 2 : 1;
  const int width = picture.width();
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(QRgb);
  for (int y = 0; y < picture.height(); ++y) {
    const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
    if (last != nullptr) {
      uint8_t* before = last->scanLine(y);
      if (std::memcmp(before, from, rowBytes) == 0) continue;
      std::memcpy(before, from, rowBytes);
    }
    uint8_t* toY = planes[0] + static_cast<ptrdiff_t>(scale * y) * strides[0];
    uint8_t* toU = planes[1] + static_cast<ptrdiff_t>(y) * strides[1];
    uint8_t* toV = planes[2] + static_cast<ptrdiff_t>(y) * strides[2];
    // The track and the strip are runs of one colour: each colour is looked up once a run.
    TYuvColours& colours = YuvColours();
    QRgb run = ~from[0];
    uint8_t brightness = 0, blue = 0, red = 0;
    for (int x = 0; x < width; ++x) {
      if (from[x] != run) {
        run = from[x];
        const TYuvColours::TYuv yuv = colours.Of(run);
        brightness = yuv.Y;
        blue = yuv.U;
        red = yuv.V;
      }
      if constexpr (Doubled) {
        const uint16_t pair = static_cast<uint16_t>(brightness * 0x0101);
        std::memcpy(toY + 2 * x, &pair, sizeof pair);
      } else {
        toY[x] = brightness;
      }
      toU[x] = blue;
      toV[x] = red;
    }
    if constexpr (Doubled) std::memcpy(toY + strides[0], toY, static_cast<size_t>(2 * width));
  }
}

}  // namespace

void YuvOf(const QImage& picture, bool doubled, uint8_t* const planes[3], const int strides[3], QImage* last) {
  if (last != nullptr && (last->size() != picture.size() || last->format() != picture.format())) {
    *last = picture.copy();
    last = nullptr;
  }
  if (doubled)
    YuvRows<true>(picture, planes, strides, last);
  else
    YuvRows<false>(picture, planes, strides, last);
}

namespace {

// The file as the muxer writes it: bytes in memory with a position, so that the muxer can
// go back to fill in sizes and, for MP4, move its index to the front.
struct TMemoryFile {
  QByteArray Bytes;
  int64_t Position = 0;
};

// A second reader of the same bytes, which MP4's move of the index to the front opens.
struct TMemoryReader {
  const TMemoryFile* File;
  int64_t Position = 0;
};

// FFmpeg 6.1 made the written buffer const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using TWrittenBuffer = const uint8_t*;
#else
using TWrittenBuffer = uint8_t*;
#endif

int WriteBytes(void* opaque, TWrittenBuffer data, int size) {
  TMemoryFile& file = *static_cast<TMemoryFile*>(opaque);
  const int64_t end = file.Position + size;
  if (end > file.Bytes.size()) file.Bytes.resize(end, '\0');
  std::memcpy(file.Bytes.data() + file.Position, data, static_cast<size_t>(size));
  file.Position = end;
  return size;
}

// The new position for an AVIO seek within `size` bytes, or an error.
int64_t SeekTo(int64_t position, int64_t size, int64_t offset, int whence) {
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += position; break;
    case SEEK_END: offset += size; break;
    default: return AVERROR(EINVAL);
  }
  return offset < 0 ? AVERROR(EINVAL) : offset;
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  TMemoryFile& file = *static_cast<TMemoryFile*>(opaque);
  const int64_t to = SeekTo(file.Position, file.Bytes.size(), offset, whence);
  if (to >= 0 && (whence & ~AVSEEK_FORCE) != AVSEEK_SIZE) file.Position = to;
  return to;
}

int ReadBytes(void* opaque, uint8_t* data, int size) {
  TMemoryReader& reader = *static_cast<TMemoryReader*>(opaque);
  const int64_t left = reader.File->Bytes.size() - reader.Position;
  if (left <= 0) return AVERROR_EOF;
  const int n = static_cast<int>(std::min<int64_t>(left, size));
  std::memcpy(data, reader.File->Bytes.constData() + reader.Position, static_cast<size_t>(n));
  reader.Position += n;
  return n;
}

int64_t SeekReader(void* opaque, int64_t offset, int whence) {
  TMemoryReader& reader = *static_cast<TMemoryReader*>(opaque);
  const int64_t to = SeekTo(reader.Position, reader.File->Bytes.size(), offset, whence);
  if (to >= 0 && (whence & ~AVSEEK_FORCE) != AVSEEK_SIZE) reader.Position = to;
  return to;
}

constexpr int IoBufferSize = 1 << 16;

AVIOContext* MemoryContext(void* opaque, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
  if (buffer == nullptr) return nullptr;
  AVIOContext* io = write ? avio_alloc_context(buffer, IoBufferSize, 1, opaque, nullptr, WriteBytes, SeekFile)
                          : avio_alloc_context(buffer, IoBufferSize, 0, opaque, ReadBytes, nullptr, SeekReader);
  if (io == nullptr) av_free(buffer);
  return io;
}

void FreeContext(AVIOContext*& io) {
  if (io == nullptr) return;
  av_freep(&io->buffer);
  avio_context_free(&io);
}

}  // namespace

struct TVideoEncoder::TState {
  TMemoryFile File;
  AVFormatContext* Format = nullptr;
  AVCodecContext* Codec = nullptr;
  AVStream* Stream = nullptr;
  AVFrame* Picture = nullptr;  // what the encoder takes
  AVPacket* Packet = nullptr;
  AVIOContext* Io = nullptr;
  int Width = 0, Height = 0;  // of the frames added
  std::FILE* Raw = nullptr;   // for benchmarks: a copy of every frame the encoder takes
  QImage Last;                // the frame added last, which Picture holds converted

  ~TState() {
    if (Raw != nullptr) std::fclose(Raw);
    av_packet_free(&Packet);
    av_frame_free(&Picture);
    avcodec_free_context(&Codec);
    if (Format != nullptr) avformat_free_context(Format);
    FreeContext(Io);
  }
};

namespace {

// The muxer opens the file a second time, for reading, to move the MP4 index to the front.
int OpenAgain(AVFormatContext* format, AVIOContext** io, const char*, int flags, AVDictionary**) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EINVAL);
  auto* reader = new TMemoryReader{static_cast<const TMemoryFile*>(format->opaque)};
  *io = MemoryContext(reader, false);
  if (*io == nullptr) {
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}

int CloseAgain(AVFormatContext*, AVIOContext* io) {
  if (io == nullptr) return 0;
  delete static_cast<TMemoryReader*>(io->opaque);
  FreeContext(io);
  return 0;
}

std::string AvError(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace

namespace {

// Writes the planes of `frame` (planar 8-bit YUV) to `file` one row after another, as the
// ffmpeg program's rawvideo input reads them.
bool WriteRaw(const AVFrame& frame, std::FILE* file) {
  const bool chroma420 = frame.format == AV_PIX_FMT_YUV420P;
  for (int plane = 0; plane < 3; ++plane) {
    const int width = plane > 0 && chroma420 ? frame.width / 2 : frame.width;
    const int height = plane > 0 && chroma420 ? frame.height / 2 : frame.height;
    for (int y = 0; y < height; ++y)
      if (std::fwrite(frame.data[plane] + static_cast<ptrdiff_t>(y) * frame.linesize[plane], 1,
                      static_cast<size_t>(width), file) != static_cast<size_t>(width))
        return false;
  }
  return true;
}

}  // namespace

TVideoEncoder::TVideoEncoder() = default;
TVideoEncoder::~TVideoEncoder() = default;

bool TVideoEncoder::Fail(const char* what, int error) {
  if (Error_.empty()) Error_ = std::string(what) + (error != 0 ? ": " + AvError(error) : std::string());
  return false;
}

bool TVideoEncoder::Open(TVideoFormat format, TVideoColour colour, QSize size, int32_t fps) {
  // The libraries' own messages (the encoder's statistics among them) would break the
  // rule of one line per error; failures are reported from their return codes.
  av_log_set_level(AV_LOG_QUIET);
  State_ = std::make_unique<TState>();
  TState& s = *State_;
  s.Width = size.width();
  s.Height = size.height();
  const bool mp4 = format == TVideoFormat::Mp4;
  const int scale = colour == TVideoColour::Doubled420 ? 2 : 1;

  const char* encoderName = mp4 ? "libx264" : "libvpx-vp9";
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (codec == nullptr) return Fail((std::string("this FFmpeg has no encoder ") + encoderName).c_str(), 0);
  int error = avformat_alloc_output_context2(&s.Format, nullptr, mp4 ? "mp4" : "webm", nullptr);
  if (error < 0) return Fail("cannot set up the container", error);
  // The same frames give the same bytes: no creation time, no random identifiers.
  s.Format->flags |= AVFMT_FLAG_BITEXACT;

  s.Codec = avcodec_alloc_context3(codec);
  s.Stream = avformat_new_stream(s.Format, nullptr);
  s.Picture = av_frame_alloc();
  s.Packet = av_packet_alloc();
  if (s.Codec == nullptr || s.Stream == nullptr || s.Picture == nullptr || s.Packet == nullptr)
    return Fail("cannot set up the encoder", AVERROR(ENOMEM));
  AVCodecContext& c = *s.Codec;
  c.width = s.Width * scale;
  c.height = s.Height * scale;
  // 4:2:0 is what browsers and presentation programs play. It keeps one colour for each
  // square of 2 x 2 pixels, which would blur a line one pixel wide away; doubled, each of
  // the picture's pixels is such a square and keeps its own colour.
  c.pix_fmt = scale == 2 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
  c.time_base = AVRational{1, fps};
  c.framerate = AVRational{fps, 1};
  c.gop_size = 2 * fps;  // a key frame every 2 s, so that seeking is quick
  // Studio-range BT.601, as YuvOf makes it, said in the stream.
  c.color_range = AVCOL_RANGE_MPEG;
  c.colorspace = AVCOL_SPC_SMPTE170M;
  c.color_primaries = AVCOL_PRI_SMPTE170M;
  c.color_trc = AVCOL_TRC_SMPTE170M;
  c.thread_count = 0;  // as many threads as the encoder makes good use of on this machine
  if (s.Format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (mp4) {
    // The fastest preset that keeps CABAC and deblocking (ultrafast drops both); the
    // slower ones make files about half the size (a whole run at the defaults is about
    // 8 MB doubled) for about half as much time again.
    av_opt_set(c.priv_data, "preset", "superfast", 0);
    av_opt_set(c.priv_data, "crf", "20", 0);
  } else {
    // Constant quality; the real-time settings with rows and tiles in parallel.
    c.bit_rate = 0;
    av_opt_set(c.priv_data, "crf", "30", 0);
    av_opt_set(c.priv_data, "deadline", "realtime", 0);
    av_opt_set(c.priv_data, "cpu-used", "8", 0);
    av_opt_set(c.priv_data, "row-mt", "1", 0);
    av_opt_set(c.priv_data, "tile-columns", "1", 0);
  }
  error = avcodec_open2(s.Codec, codec, nullptr);
  if (error < 0) return Fail("cannot open the encoder", error);
  error = avcodec_parameters_from_context(s.Stream->codecpar, s.Codec);
  if (error < 0) return Fail("cannot set up the stream", error);
  s.Stream->time_base = c.time_base;
  s.Stream->avg_frame_rate = c.framerate;

  s.Picture->format = c.pix_fmt;
  s.Picture->width = c.width;
  s.Picture->height = c.height;
  error = av_frame_get_buffer(s.Picture, 0);
  if (error < 0) return Fail("cannot set up the encoder", error);
  if (!YuvColours().Ready()) return Fail("cannot set up the colour conversion", 0);

  // The benchmark against the ffmpeg program feeds it the very frames this encoder takes,
  // raw, from the file this variable names.
  if (const char* raw = std::getenv("TRAINCMP_VIDEO_RAW_FRAMES"); raw != nullptr && *raw != '\0') {
    s.Raw = std::fopen(raw, "wb");
    if (s.Raw == nullptr) return Fail("cannot open the file for raw frames", AVERROR(errno));
  }

  s.Io = MemoryContext(&s.File, true);
  if (s.Io == nullptr) return Fail("cannot set up the container", AVERROR(ENOMEM));
  s.Format->pb = s.Io;
  s.Format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.Format->opaque = &s.File;
  s.Format->io_open = OpenAgain;
  s.Format->io_close2 = CloseAgain;
  AVDictionary* options = nullptr;
  if (mp4) av_dict_set(&options, "movflags", "+faststart", 0);  // the index first: plays while it loads
  error = avformat_write_header(s.Format, &options);
  av_dict_free(&options);
  if (error < 0) return Fail("cannot start the file", error);
  return true;
}

bool TVideoEncoder::WritePackets() {
  TState& s = *State_;
  for (;;) {
    int error = avcodec_receive_packet(s.Codec, s.Packet);
    if (error == AVERROR(EAGAIN) || error == AVERROR_EOF) return true;
    if (error < 0) return Fail("cannot encode", error);
    av_packet_rescale_ts(s.Packet, s.Codec->time_base, s.Stream->time_base);
    s.Packet->stream_index = s.Stream->index;
    error = av_interleaved_write_frame(s.Format, s.Packet);  // takes the packet's data
    if (error < 0) return Fail("cannot write the file", error);
  }
}

bool TVideoEncoder::Add(const QImage& frame) {
  if (!Error_.empty() || !State_) return false;
  TState& s = *State_;
  if (frame.width() != s.Width || frame.height() != s.Height || frame.format() != QImage::Format_RGB32)
    return Fail("a frame of the wrong size or format", 0);
  // The encoder may still hold the last frame's pictures.
  int error = av_frame_make_writable(s.Picture);
  if (error < 0) return Fail("cannot encode", error);
  // av_frame_make_writable keeps the planes' contents, so they still hold the last frame.
  YuvOf(frame, s.Picture->format == AV_PIX_FMT_YUV420P, s.Picture->data, s.Picture->linesize, &s.Last);
  if (s.Raw != nullptr && !WriteRaw(*s.Picture, s.Raw)) return Fail("cannot write a raw frame", AVERROR(errno));
  s.Picture->pts = Frames_++;
  error = avcodec_send_frame(s.Codec, s.Picture);
  if (error < 0) return Fail("cannot encode", error);
  return WritePackets();
}

bool TVideoEncoder::Finish(QByteArray& file) {
  if (!Error_.empty() || !State_) return false;
  TState& s = *State_;
  const int error = avcodec_send_frame(s.Codec, nullptr);
  if (error < 0) return Fail("cannot encode", error);
  if (!WritePackets()) return false;
  const int trailer = av_write_trailer(s.Format);
  if (trailer < 0) return Fail("cannot end the file", trailer);
  avio_flush(s.Io);
  if (s.Io->error < 0) return Fail("cannot write the file", s.Io->error);
  if (s.Raw != nullptr) {
    const bool closed = std::fclose(s.Raw) == 0;
    s.Raw = nullptr;
    if (!closed) return Fail("cannot write a raw frame", AVERROR(errno));
  }
  file = std::move(s.File.Bytes);
  State_.reset();
  return true;
}

TVideoPictures::TVideoPictures() = default;
TVideoPictures::~TVideoPictures() = default;

bool TVideoPictures::OpenVideo(TVideoFormat format, TVideoColour colour, int32_t fps, std::string& error) {
  Video_ = std::make_unique<TVideoEncoder>();
  Frame_ = QImage();
  if (Video_->Open(format, colour, VideoFrameSize(QSize(PictureWidth, PictureHeight)), fps)) return true;
  error = Video_->Error();
  return false;
}

bool TVideoPictures::AddFrame(const TAnnotation& annotation, std::string& error) {
  const QImage& track = Track();
  const bool first = Frame_.isNull();
  if (first) Frame_ = QImage(VideoFrameSize(track.size()), QImage::Format_RGB32);
  DrawVideoFrame(Frame_, track, annotation, first);
  if (Video_->Add(Frame_)) return true;
  error = Video_->Error();
  return false;
}

bool TVideoPictures::FinishVideo(std::string& file, std::string& error) {
  QByteArray bytes;
  if (!Video_->Finish(bytes)) {
    error = Video_->Error();
    return false;
  }
  file.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}
