#include "explorer/timeline.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sys/mman.h>

#include "analysis/run.h"
#include "base/random.h"
#include "display/picture.h"
#include "figures/pictures.h"
#include "sim/driver.h"
#include "sim/lanes.h"
#include "sim/snapshot.h"
#include "sim/state.h"
#include "sim/ticks.h"

namespace {
// The pixels of a track picture, mapped apart from the heap and left out of a child forked
// while they are kept, as a snapshot's lanes are (sim/snapshot.cpp): the summary's child
// (explorer/observer.h) neither copies them nor makes the window copy them as it writes them
// again. Kept again in the same bytes.
class TKeptPicture {
 public:
  TKeptPicture() = default;
  ~TKeptPicture() { Unmap(); }
  TKeptPicture(const TKeptPicture&) = delete;
  TKeptPicture& operator=(const TKeptPicture&) = delete;

  void Keep(const QImage& picture) {
    const size_t bytes = static_cast<size_t>(picture.sizeInBytes());
    if (bytes != Bytes_) {
      Unmap();
      void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (map == MAP_FAILED) throw std::bad_alloc();
      madvise(map, bytes, MADV_DONTFORK);
      Bits_ = static_cast<uchar*>(map);
      Bytes_ = bytes;
    }
    std::memcpy(Bits_, picture.constBits(), bytes);
    Width_ = picture.width(), Height_ = picture.height();
    Line_ = picture.bytesPerLine();
    Format_ = picture.format();
  }
  // A picture of its own with the pixels kept.
  QImage Picture() const { return QImage(Bits_, Width_, Height_, Line_, Format_).copy(); }
  size_t Bytes() const { return Bytes_; }

 private:
  void Unmap() {
    if (Bits_ != nullptr) munmap(Bits_, Bytes_);
    Bits_ = nullptr;
    Bytes_ = 0;
  }
  uchar* Bits_ = nullptr;
  size_t Bytes_ = 0;
  int Width_ = 0, Height_ = 0;
  qsizetype Line_ = 0;
  QImage::Format Format_ = QImage::Format_Invalid;
};
}  // namespace

// The run's state after the passes of a tick, and the track picture then.
struct TTimeline::TCheckpoint {
  int32_t Tick = 0;
  TRunSnapshot Run;
  TKeptPicture Picture;
};

namespace {
// The companion's tick with its drawing (analysis/run.cpp) for ticks whose picture is shown:
// the dots erased, lane 2's length changes of the tick, the passes, the numbers of the trains
// that started braking, and the track drawn as it stands after the passes. The drawing at the
// start of the next tick draws that same track again, so it is left out.
struct TDrawnTick final : TTickSteps {
  TPictures& Pictures;
  const std::vector<TLengthChange>& Changes;  // in tick order
  TDrawnTick(TPictures& pictures, const std::vector<TLengthChange>& changes) : Pictures(pictures), Changes(changes) {}
  void Erase(int32_t) override { Pictures.EraseDots(); }
  void BeforePasses(int32_t t) override {
    const auto due = std::equal_range(Changes.begin(), Changes.end(), TLengthChange{t, 0},
                                      [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });
    for (auto c = due.first; c != due.second; ++c)
      for (const TLane& lane : AllLanes)
        if (lane.LengthFollowed) *lane.TrainLen = c->Length;
  }
  void TrainNumbers(int32_t) override { Pictures.WriteTrainNumbers(); }
  void AfterPasses(int32_t) override { Pictures.DrawTrack(); }
};
}  // namespace

TTimeline::TTimeline() : Pictures_(std::make_unique<TPictures>()) {}
TTimeline::~TTimeline() = default;

void TTimeline::Start(const TTimelineRun& run) {
  Run_ = run;
  // Lane 2's changes in the order a run applies them (those of one tick as given).
  std::stable_sort(Run_.LengthChanges.begin(), Run_.LengthChanges.end(),
                   [](const TLengthChange& a, const TLengthChange& b) { return a.Tick < b.Tick; });
  // The checkpoints of the run before are kept again over, in the bytes they hold.
  for (auto& c : Kept_) Spare_.push_back(std::move(c));
  Kept_.clear();
  Begin();
}

void TTimeline::Begin() {
  // As the companion's run starts: the scenario and the tables, a new picture with its
  // labels, the seed, the set-up, and the track as it stands before the first tick.
  EnsureProfilesBuilt(Run_.Scenario);
  SetRunConstants();
  Pictures_->NewTrack();
  RandSeed(Run_.Seed);
  SetUpLanes(Run_.Length);
  Pictures_->DrawTrack();
  Shown_ = 0;
  Live_ = true;
  if (Kept_.empty()) Keep();
}

void TTimeline::Advance(int32_t t) {
  TDrawnTick steps(*Pictures_, Run_.LengthChanges);
  RunTicks(steps, t, t);
  Shown_ = t;
  if (t % CheckpointEvery == 0 && static_cast<size_t>(t / CheckpointEvery) == Kept_.size()) Keep();
}

void TTimeline::Keep() {
  std::unique_ptr<TCheckpoint> c;
  if (Spare_.empty()) {
    c = std::make_unique<TCheckpoint>();
  } else {
    c = std::move(Spare_.back());
    Spare_.pop_back();
  }
  c->Tick = Shown_;
  c->Run.Save();
  // A copy: the picture drawn on stays the only holder of its pixels, which drawing on it
  // again then does not copy.
  c->Picture.Keep(Pictures_->SaveTrack());
  Kept_.push_back(std::move(c));
}

void TTimeline::Restore(const TCheckpoint& c) {
  // The scenario's tables, then the run and its picture as they were kept.
  EnsureProfilesBuilt(Run_.Scenario);
  c.Run.Restore();
  Pictures_->RestoreTrack(c.Picture.Picture());
  Shown_ = c.Tick;
  Live_ = true;
}

void TTimeline::Seek(int32_t tick) {
  tick = std::clamp(tick, 0, Run_.Ticks);
  const size_t nearest = std::min(static_cast<size_t>(tick / CheckpointEvery), Kept_.size() - 1);
  const int32_t from = Kept_[nearest]->Tick;
  // Going on from the tick shown is as exact as a restore, and cheaper when it is nearer.
  if (!Live_ || tick < Shown_ || Shown_ < from) Restore(*Kept_[nearest]);
  for (int32_t t = Shown_ + 1; t <= tick; ++t) Advance(t);
}

const QImage& TTimeline::Picture() {
  if (!Live_) Seek(Shown_);
  return Pictures_->Track();
}

bool TTimeline::Complete() const {
  return static_cast<int32_t>(Kept_.size()) > Run_.Ticks / CheckpointEvery;
}

bool TTimeline::Extend(int32_t ticks) {
  if (Complete()) return false;
  const int32_t shown = Shown_;
  const TCheckpoint& last = *Kept_.back();
  if (!Live_ || Shown_ < last.Tick) Restore(last);
  const int32_t to = std::min(Run_.Ticks, last.Tick + ticks);
  for (int32_t t = Shown_ + 1; t <= to; ++t) Advance(t);
  Shown_ = shown;
  Live_ = false;
  return !Complete();
}

std::string TTimeline::PictureFile(TFigureFormat format) {
  Seek(Shown_);
  TAnnotation annotation;
  annotation.Tick = Shown_;
  for (int32_t lane = 0; lane < LaneCount; ++lane) annotation.Lengths[lane] = *Lanes[lane].TrainLen;
  Pictures_->KeepTrack(annotation);
  return Pictures_->TrackFigure(format, false);
}

size_t TTimeline::CheckpointBytes() const {
  size_t bytes = 0;
  for (const auto& c : Kept_) bytes += sizeof(TCheckpoint) + c->Run.Bytes() + c->Picture.Bytes();
  return bytes;
}
