// What a run's recorder counts of the passes: trains numbered, state changes (written as
// events), entries, detector crossings, arrivals, gaps and comfort, and the lanes' summaries.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "analysis/measures.h"
#include "analysis/recorder.h"
#include "analysis/trend.h"
#include "sim/lanes.h"
#include "sim/deferral.h"
#include "sim/state.h"

namespace {

template <bool Largest>
TExtremeSummary SummaryOf(const TExtreme<Largest>& extreme) {
  TExtremeSummary s;
  if (!extreme.Have) return s;
  s.Value = static_cast<double>(extreme.Value);
  s.Tick = extreme.Tick;
  s.Vehicle = extreme.Vehicle;
  s.PositionMetres = static_cast<double>(extreme.PositionMetres);
  return s;
}

// A largest change of move (or change of that), or the root mean square of such changes,
// in m/s^2 (or m/s^3) by `scale` (AccelOf, JerkOf).
TExtremeSummary ScaledSummaryOf(TMost most, long double (*scale)(long double)) {
  most.Value = scale(most.Value);
  return SummaryOf(most);
}

std::optional<double> RootMeanSquare(long double squares, int64_t count, long double (*scale)(long double)) {
  if (count == 0) return std::nullopt;
  return static_cast<double>(scale(std::sqrt(squares / static_cast<long double>(count))));
}

// The largest double at or below x (an infinity for an infinity).
double DoubleAtOrBelow(long double x) {
  const double d = static_cast<double>(x);
  return static_cast<long double>(d) > x ? std::nextafter(d, -HUGE_VAL) : d;
}
// The smallest double at or above x.
double DoubleAtOrAbove(long double x) {
  const double d = static_cast<double>(x);
  return static_cast<long double>(d) < x ? std::nextafter(d, HUGE_VAL) : d;
}

// The bounds of TGapTally's in doubles, for telling from the doubles of the move log which gaps
// cannot be a new smallest one (ScanPositions). +inf where there is no smallest yet: then no
// gap is passed over.
struct TGapBounds {
  double Forming, Line, TimePerMove;
  explicit TGapBounds(const TGapTally& t)
      : Forming(t.FormingGap.Have ? static_cast<double>(t.FormingGapPixels) : HUGE_VAL),
        Line(t.LineGap.Have ? static_cast<double>(t.LineGapPixels) : HUGE_VAL),
        TimePerMove(t.LineTimeGap.Have ? static_cast<double>(t.TimeGapPerMove) : HUGE_VAL) {}
};

// Whether a gap of gapD pixels (from doubles of positions, off the extended gap by far less
// than margin) is surely above the bound b, itself rounded to a double: then the extended gap
// is above the extended bound, and the gap can be passed over.
inline bool SurelyAbove(double gapD, double b, double margin) { return gapD > b + margin + 1e-9 * std::fabs(b); }

// The smallest power of two above x, for a finite x >= 1: std::ldexp(1.0L, e) for the e of
// std::frexp(x, &e), from the bits of x (the exponent field one up, the significand's leading
// bit alone) without the two library calls.
long double PowerOfTwoAbove(long double x) {
  uint16_t signExponent = 0;
  std::memcpy(&signExponent, reinterpret_cast<const char*>(&x) + 8, 2);
  const uint64_t significand = uint64_t{1} << 63;
  const uint16_t exponent = static_cast<uint16_t>(signExponent + 1);
  long double power = 0.0L;
  std::memcpy(&power, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&power) + 8, &exponent, 2);
  return power;
}

// A vehicle passed over as cruising steadily (ScanLogged) is swept again from `tick` on: its
// motion and pair tally are set to the last tick it was passed over in, as the sweep would have
// left them (it kept its move and changes: only the tick moves on).
inline void Wake(TLaneTally& tally, int32_t v, int32_t tick) {
  const int32_t until = tally.SteadyUntil[v];
  if (until == 0) return;
  const int32_t last = std::min(until, tick - 1);
  tally.Motion[v].Tick = last;
  if (tally.SteadyPair[v]) tally.PairTallied[v] = last;
  tally.SteadyUntil[v] = 0;
}

// How many ticks from now vehicle v, just swept in `tick`, can be passed over: none unless it
// cruises steadily, and as many as the sweep would provably find nothing in but one more tick of
// its comfort tally (a change and change of change of 0) and, for the member of a train behind
// another (`pair`), the same gap and move tallied the tick before; for any other but the first
// vehicle, a gap above 0. It then moves exactly its rule's cruising step a tick (as does the
// vehicle ahead of it, cruising too): a sum of that step is exact until it crosses into the next
// binade, so each position is the one before plus the step and the gap stays the same to the bit, up to a pixel
// short of the next power of two, of its next mark (its next detector or the end) and of the
// next power of two of the one ahead. Anything its pass changes (a train braking: the pass's
// report) ends the count early (ScanLogged).
int32_t SteadyTicks(const TLaneTally& tally, const TVehicle* lane, int32_t v, int32_t tick, bool pair, double endLow,
                    long double cruising) {
  const TMotion& m = tally.Motion[v];
  const TComfortTally& comfort = tally.Comfort;
  if (!(m.Tick == tick && m.Known == 3 && m.Move == static_cast<double>(cruising) && m.Change == 0.0 &&
        comfort.Accel[1].Have && comfort.Jerk[1].Have))
    return 0;
  const long double pos = lane[v].Pos;  // beyond 32 pixels
  long double limit =
      std::min(static_cast<long double>(std::min(tally.NextMarkLow[v], endLow)), PowerOfTwoAbove(pos)) - 1.0L;
  if (v >= 2) {
    const long double ahead = lane[v - 1].Pos;
    const long double gap = ahead - pos;
    // A gap this far above 0 stays far above the doubles' margin (ScanLogged) at every position
    // on the track.
    if (!(gap > 1e-3L) || (pair && tally.PairTallied[v] != tick)) return 0;
    limit = std::min(limit, PowerOfTwoAbove(ahead) - 1.0L - gap);
  }
  const long double ticks = std::floor((limit - pos) / cruising);
  if (!(ticks >= 1.0L)) return 0;
  return ticks > 100000.0L ? 100000 : static_cast<int32_t>(ticks);
}

// A gap of vehicle v on the track (pixels) in `tick`, `prior` its position before the tick's
// passes: its smallest gap (with `smallest`, TRunOptions::TrainGaps), and whether it is a conflict under the criterion (`active` when
// there is one beyond a gap below 0), counted with the first one's place. True for a conflict.
inline bool NoteGap(TLaneTally& tally, const TVehicle* lane, int32_t v, long double gap, long double prior,
                    int32_t tick, const TCriterion& criterion, bool active, bool smallest, int32_t firstSeat) {
  if (smallest && gap < tally.MinGap[v]) {
    tally.MinGap[v] = gap;
    tally.MinGapNear[v] = static_cast<double>(gap);
  }
  if (!(gap < 0.0L) && !(active && IsConflict(criterion, gap, lane[v].Pos - prior))) return false;
  if (tally.Conflicts == 0) {
    tally.ConflictTick = tick;
    tally.ConflictVehicle = v;
    tally.ConflictSeat = lane[v].Seat - firstSeat + 1;
    tally.ConflictState = StateOf(lane[v]);
    tally.ConflictAheadState = StateOf(lane[v - 1]);
    tally.ConflictMetres = static_cast<double>(lane[v].Pos * MetresPerPixel);
  }
  ++tally.Conflicts;
  return true;
}

void TallyGroup(const TGroup& g, int32_t tick, const TVehicle* lane, TLaneTally& tally,
                TLaneSummary& summary) {
  const bool started = g.From == TState::Forming;
  const bool atLine = g.From < TState::Cruising && g.To >= TState::Cruising;
  if (started) ++summary.TrainsStarted;
  if (started && tally.StartCount < 3) {
    tally.StartLast[tally.StartCount] = g.Last;
    tally.StartMetres[tally.StartCount++] = static_cast<double>(lane[g.Last].Pos * MetresPerPixel);
  }
  if (atLine) ++summary.TrainsAtLineSpeed;
  if (g.To == TState::Splitting) ++summary.TrainsSplit;
  const int32_t entered = tally.Entered[g.Last];
  if (entered == 0) return;  // its last vehicle is not on the track: no times for it
  const long double seconds = static_cast<long double>(tick - entered) * SecondsPerTick;
  if (started) {
    ++tally.AccelCount;
    tally.AccelSum += seconds;
    tally.AccelMax = std::max(tally.AccelMax, seconds);
  }
  if (atLine) {
    ++tally.LineCount;
    tally.LineSum += seconds;
    tally.LineMax = std::max(tally.LineMax, seconds);
    ++tally.DistanceCount;
    tally.DistanceSum += lane[g.Last].Pos * MetresPerPixel;
  }
}
}  // namespace

void TRunRecorder::Summarise(int32_t laneIndex) {
  TLaneSummary& s = Result_.Lanes[laneIndex];
  const TLaneTally& tally = Tally_[laneIndex];
  const TVehicle* vehicles = Lanes[laneIndex].Vehicles;
  for (int32_t v = 1; v <= FleetSize; ++v)
    if (vehicles[v].Pos * MetresPerPixel >= TrackEndMetres) ++s.VehiclesPastEnd;
  if (tally.AccelCount > 0) {
    s.MeanTimeToAccel = static_cast<double>(tally.AccelSum / tally.AccelCount);
    s.MaxTimeToAccel = static_cast<double>(tally.AccelMax);
  }
  if (tally.LineCount > 0) {
    s.MeanTimeToLineSpeed = static_cast<double>(tally.LineSum / tally.LineCount);
    s.MaxTimeToLineSpeed = static_cast<double>(tally.LineMax);
  }
  s.Energy = EnergySummaryOf(tally.Energy);
  if (tally.DistanceCount > 0) s.MeanLineSpeedDistance = static_cast<double>(tally.DistanceSum / tally.DistanceCount);
  if (tally.TravelCount > 0) {
    s.TravelMean = static_cast<double>(tally.TravelSum / tally.TravelCount);
    s.TravelMin = static_cast<double>(tally.TravelMin);
    s.TravelMax = static_cast<double>(tally.TravelMax);
  }
  // The inflow: the queue's vehicles, Spacing pixels apart, arrive at a pixel a tick.
  s.Inflow = static_cast<double>(3600.0L / (static_cast<long double>(Spacing) * SecondsPerTick));
  s.DetectorCount = static_cast<int32_t>(Options_.Detectors.size());
  for (int32_t d = 0; d < s.DetectorCount; ++d) {
    TDetectorSummary& detector = s.Detectors[d];
    // A vehicle's train as it is at the end: in the forming region it crosses before its
    // train starts.
    std::vector<TCrossing> crossings = tally.Crossings[d];
    for (TCrossing& c : crossings) c.Train = tally.Train[c.Vehicle];
    detector.AtMetres = Options_.Detectors[d];
    detector.Crossings = static_cast<int32_t>(crossings.size());
    if (!crossings.empty()) {
      detector.FirstTick = crossings.front().Tick;
      detector.LastTick = crossings.back().Tick;
    }
    detector.Flow = FlowOverTrainCycles(crossings);
  }
  s.VehiclesEntered = 0;
  for (int32_t v = 1; v <= FleetSize; ++v)
    if (tally.Entered[v] != 0) ++s.VehiclesEntered;
  s.Conflicts = tally.Conflicts;
  if (tally.Conflicts > 0) {
    s.FirstConflictTick = tally.ConflictTick;
    s.FirstConflictVehicle = tally.ConflictVehicle;
    s.FirstConflictTrain = tally.Train[tally.ConflictVehicle];
    s.FirstConflictSeat = tally.ConflictSeat;
    s.FirstConflictState = tally.ConflictState;
    s.FirstConflictAheadState = tally.ConflictAheadState;
    s.FirstConflictMetres = tally.ConflictMetres;
  }
  if (Options_.TrainGaps) {
    std::vector<double>& gaps = Result_.TrainGaps[laneIndex];
    gaps.assign(static_cast<size_t>(tally.TrainsNumbered), std::nan(""));
    for (int32_t v = 1; v <= FleetSize; ++v) {
      const int32_t t = tally.Train[v];
      if (t == 0 || tally.MinGap[v] == HUGE_VALL) continue;
      const double metres = static_cast<double>(tally.MinGap[v] * MetresPerPixel);
      double& g = gaps[static_cast<size_t>(t - 1)];
      if (std::isnan(g) || metres < g) g = metres;
    }
    // The first vehicle of each train, and the trend of their gaps towards the criterion's
    // gap: the larger of its gap and the gap of its time gap at line speed (its rule's cruising
    // step, sim/lanes.h).
    std::vector<int32_t> firsts(gaps.size(), 0);
    for (int32_t v = FleetSize; v >= 1; --v)
      if (tally.Train[v] > 0) firsts[static_cast<size_t>(tally.Train[v] - 1)] = v;
    const TCriterion& criterion = Options_.Criterion;
    const double below = static_cast<double>(
        std::max(criterion.MinGapM, criterion.MinTimeGapS * SpeedOf(Lanes[laneIndex].Moves->Cruising)));
    const TGapTrend trend = GapTrendOf(gaps, firsts, *Lanes[laneIndex].TrainLen, FleetSize, below);
    s.TrendTrains = trend.Trains;
    s.GapTrend = trend.Slope;
    s.GapTrendAtZero = trend.AtZero;
    s.ProjectedConflictVehicle = trend.Vehicle;
    // Shown sustained: no conflict in the run, a line fitted that stays clear through the fleet,
    // and the run long enough to have followed a train behind another over the whole line (the
    // first vehicle of train 2 past the end), where lane 2's trains split.
    const bool lineSeen = firsts.size() >= 2 && tally.PastEnd[firsts[1]];
    s.Sustained = tally.Conflicts == 0 && trend.Slope && trend.Vehicle == 0 && lineSeen;
  }
  s.LineGap = SummaryOf(tally.Gaps.LineGap);
  s.LineTimeGap = SummaryOf(tally.Gaps.LineTimeGap);
  s.FormingGap = SummaryOf(tally.Gaps.FormingGap);
  for (int32_t g = 0; g < ComfortGroups; ++g) {
    const TComfortTally& comfort = tally.Comfort;
    s.Comfort[g].MaxAccel = ScaledSummaryOf(comfort.Accel[g], AccelOf);
    s.Comfort[g].MaxJerk = ScaledSummaryOf(comfort.Jerk[g], JerkOf);
    s.Comfort[g].RmsAccel = RootMeanSquare(comfort.AccelSquares[g], comfort.AccelTicks[g], AccelOf);
    s.Comfort[g].RmsJerk = RootMeanSquare(comfort.JerkSquares[g], comfort.JerkTicks[g], JerkOf);
  }
  s.Overlaps = tally.Gaps.Overlaps;
  s.FirstOverlapTick = tally.Gaps.FirstOverlapTick;
  s.FirstOverlapVehicle = tally.Gaps.FirstOverlapVehicle;
  s.FirstOverlapMetres = tally.Gaps.FirstOverlapMetres;
}

// Trains are numbered per lane in the order they start accelerating; every member of a
// train that starts takes its number.
void TRunRecorder::NumberTrains(int32_t laneIndex) {
  const TPassReport& report = *Lanes[laneIndex].Report;
  TLaneTally& tally = Tally_[laneIndex];
  for (int32_t c = 0; c < report.ChangeCount; ++c) {
    const TStateChange& change = report.Changes[c];
    if (change.To != TState::Accelerating) continue;
    ++tally.TrainsNumbered;
    for (int32_t v = change.First; v <= change.Last; ++v) tally.Train[v] = tally.TrainsNumbered;
  }
}

// What a vehicle at its next mark (sweep below) gives: its entry, the detectors it has reached
// and its arrival at 5 km; then its next mark.
void TRunRecorder::ReachMark(int32_t laneIndex, int32_t v, long double pos, int32_t tick) {
  TLaneTally& tally = Tally_[laneIndex];
  const std::vector<int32_t>& detectors = Options_.Detectors;
  const int32_t detectorCount = static_cast<int32_t>(detectors.size());
  const long double* reach = DetectorPixels_.data();
  if (tally.Entered[v] == 0) tally.Entered[v] = tick;
  // Detectors are ascending, so a vehicle reaches them in order, several in one tick
  // where it moves past several.
  while (tally.NextDetector[v] < detectorCount && pos >= reach[tally.NextDetector[v]]) {
    const int32_t d = tally.NextDetector[v]++;
    tally.Crossings[d].push_back(TCrossing{tick, v, tally.Train[v]});
    if (Sink_ != nullptr && Options_.Crossings) {
      Sink_->Crossing(TCrossingRecord{Lanes[laneIndex].Number, v, detectors[d], tick});
    }
  }
  if (!tally.PastEnd[v] && pos >= TrackEndPixels) {
    tally.PastEnd[v] = true;
    const long double seconds = static_cast<long double>(tick - tally.Entered[v]) * SecondsPerTick;
    tally.TravelMin = tally.TravelCount == 0 ? seconds : std::min(tally.TravelMin, seconds);
    tally.TravelMax = tally.TravelCount == 0 ? seconds : std::max(tally.TravelMax, seconds);
    tally.TravelSum += seconds;
    ++tally.TravelCount;
  }
  long double next = HUGE_VALL;
  if (tally.NextDetector[v] < detectorCount) next = reach[tally.NextDetector[v]];
  if (!tally.PastEnd[v] && TrackEndPixels < next) next = TrackEndPixels;
  tally.NextMark[v] = next;
  tally.NextMarkLow[v] = DoubleAtOrBelow(next);
}

// One sweep over a lane's positions after the passes, each position read once: the gap to the
// vehicle ahead, the motion for the comfort tally, and for a vehicle at its next mark its
// entry, detector crossings and arrival at 5 km.
void TRunRecorder::ScanPositions(int32_t laneIndex, int32_t tick) {
  const TVehicle* lane = Lanes[laneIndex].Vehicles;
  TLaneTally& tally = Tally_[laneIndex];
  const int32_t last = FleetSize;
  // A vehicle moves at most a few pixels a tick, so one within NearEntry of the entry has its
  // last position kept when it enters. Most of the queue is further back and not looked at
  // further: the deferred queue of the lane (its Pos not yet settled, but a pass visits a
  // vehicle again ticks before it can enter), then, found from there towards the front
  // with one compare each, the queued vehicles the passes still visit.
  const TLane& laneEntry = Lanes[laneIndex];
  const int32_t queue = QueueFrom(laneEntry);
  int32_t near = std::min(last, queue - 1);
  while (near >= 1 && lane[near].Pos < NearEntry) --near;
  // The front of the lane that has left the track has nothing more to give.
  while (tally.Done < near && tally.NextMark[tally.Done + 1] == HUGE_VALL) ++tally.Done;
  const int32_t first = tally.Done + 1;
  tally.SweptFirst = first;
  tally.SweptNear = near;
  // The vehicles ahead of the last one done are read by nothing but the trace and the summary,
  // which settle them: the passes may leave them out. The last one done stays read, the
  // vehicle ahead of the first swept. Nor are the vehicles passed over as cruising steadily.
  tally.Log.Leave = tick >= LeaveFrom_ ? tally.Done - 1 : 0;
  tally.Log.UnreadUntil = tick >= LeaveFrom_ ? tally.SteadyUntil : nullptr;
  // Last holds the positions before this tick's passes until a vehicle's move is taken; then
  // the position now is copied in as it is stored, bit for bit, with no extended store.
  long double* prior = tally.Last;
  const long double end = TrackEndPixels;
  if (tally.Log.Tick == tick) {
    ScanLogged(laneIndex, tick, first, near);
  } else {
  // Vehicles passed over are on the track: from first to near.
  for (int32_t v = first; v <= near; ++v) Wake(tally, v, tick);
  TComfortTick comfort(tally.Comfort);
  long double ahead = lane[first - 1].Pos;
  for (int32_t v = first; v <= near; ++v) {
    const TVehicle& vehicle = lane[v];
    const long double pos = vehicle.Pos;
    // Past the end a vehicle is no longer followed: it never comes back.
    if (pos >= NearEntry && pos < end) {
      const long double move = pos - prior[v];
      if (pos >= 0.0L && v >= 2) {
        TallyGap(tally.Gaps, lane[v - 1], vehicle, ahead, pos, move, tally.Train, tick, v);
        NoteGap(tally, lane, v, ahead - pos, prior[v], tick, Options_.Criterion, Options_.Criterion.Active(),
                Options_.TrainGaps, Lanes[laneIndex].FirstSeat);
      }
      comfort.Add(vehicle, tally.Motion[v], move, pos, tick, v);
      std::memcpy(&prior[v], &vehicle.Pos, sizeof(long double));
    }
    // The mark of one that has not entered is 0.
    if (pos >= tally.NextMark[v]) ReachMark(laneIndex, v, pos, tick);
    ahead = pos;
  }
  comfort.Finish();
  }
  // The deferred queue's vehicles within NearEntry of the entry are followed where they are,
  // settled (sim/deferral.h): one followed in the tick before from there on, or settled. One
  // surely short of NearEntry by the sum in plain arithmetic (off by far less than a pixel) ends
  // the loop.
  for (int32_t v = queue; v <= last; ++v) {
    long double pos;
    if (tally.Motion[v].Tick == tick - 1) {
      pos = SettledPosFrom(laneEntry, v, tick - 1, tally.Last[v]);
    } else {
      if (RoughSettledPos(laneEntry, v) < NearEntry - 1.0L) break;
      pos = ::SettledPos(laneEntry, v);
    }
    if (pos < NearEntry) break;
    Observe(tally.Motion[v], tally.Last[v], pos, tick);
    tally.Last[v] = pos;
  }
}

// A gap the doubles left open, from the extended positions: what TallyGap would do with it
// is told first from the bounds the smallest gaps left, and TallyGap is called only where it
// could record something. Many gaps sit exactly at a smallest one (the members of trains
// cruising closed up): the time gap, gap x 0.444 / (move x 0.444 / 0.0556), rounded at each
// step, never falls as the gap grows or the move shrinks, so a gap at or above the smallest
// one's with a move at or below its move cannot give a smaller time gap.
namespace {
void GapExactly(TLaneTally& tally, const TVehicle* lane, int32_t v, int32_t tick, TGapBounds& bounds) {
  const TVehicle& vehicle = lane[v];
  const TGapTally& gaps = tally.Gaps;
  const long double aheadPos = lane[v - 1].Pos, pos = vehicle.Pos;
  const long double gap = aheadPos - pos;
  const long double move = pos - tally.Log.Prior[v];
  const bool pair = vehicle.Cruising && lane[v - 1].Cruising && tally.Train[v] > 0 && tally.Train[v] == tally.Train[v - 1];
  if (!(gap < 0.0L)) {
    if (vehicle.Forming) {
      if (gaps.FormingGap.Have && gap >= gaps.FormingGapPixels) return;
    } else if (pair) {
      const bool line = !gaps.LineGap.Have || gap < gaps.LineGapPixels;
      const bool time = !gaps.LineTimeGap.Have ||
                        (move > 0.0L && !(gap >= tally.TimeKeyGap && move <= tally.TimeKeyMove));
      tally.PairTallied[v] = tick;
      if (!line && !time) return;
    } else {
      return;
    }
  }
  if (pair && !(gap < 0.0L)) tally.PairTallied[v] = tick;
  TallyGap(tally.Gaps, lane[v - 1], vehicle, aheadPos, pos, move, tally.Train, tick, v);
  if (pair && gaps.LineTimeGap.Have && gaps.LineTimeGap.Tick == tick && gaps.LineTimeGap.Vehicle == v) {
    tally.TimeKeyGap = gap;
    tally.TimeKeyMove = move;
  }
  bounds = TGapBounds(gaps);
}
}  // namespace

// The same sweep from the doubles the passes handed over (sim/reports.h): each decision is
// taken from them where they settle it, with a margin far beyond their rounding, and from the
// extended positions where they do not; the values recorded are always worked out from the
// extended positions, as above.
void TRunRecorder::ScanLogged(int32_t laneIndex, int32_t tick, int32_t first, int32_t near) {
  const TVehicle* lane = Lanes[laneIndex].Vehicles;
  TLaneTally& tally = Tally_[laneIndex];
  TComfortTick comfort(tally.Comfort);
  const TMoveLog& log = tally.Log;
  const double* logPos = log.Pos;
  const double* logMove = log.Move;
  const long double end = TrackEndPixels;
  static const double endLow = DoubleAtOrBelow(TrackEndPixels), endHigh = DoubleAtOrAbove(TrackEndPixels);
  constexpr double nearEntry = static_cast<double>(NearEntry);  // a whole number: exact
  TGapBounds bounds(tally.Gaps);
  // Whether vehicle i moved exactly its rule's cruising step (sim/lanes.h, TConstantMoves): it
  // was cruising as the pass began (a pass sets a vehicle's speed from its state before any
  // later vehicle's visit can change it), so its speed was that step, and its move, the
  // difference of its positions, is exactly that. Beyond 16 pixels the move is the exact
  // difference, so two such vehicles keep the same gap to the bit (the step rounds where a sum
  // crosses into the next binade). Always inlined: as a call it costs more than its test.
  const TState* const before = Before_[laneIndex];
  const long double cruising = Lanes[laneIndex].Moves->Cruising;
  const auto cruised = [&](int32_t i) __attribute__((always_inline)) {
    return before[i] == TState::Cruising && lane[i].Pos - log.Prior[i] == cruising;
  };
  // A train whose state the pass changed, and the vehicle behind it, are swept again.
  const TPassReport& report = *Lanes[laneIndex].Report;
  for (int32_t c = 0; c < report.ChangeCount; ++c)
    for (int32_t v = report.Changes[c].First, to = std::min(report.Changes[c].Last + 1, FleetSize); v <= to; ++v)
      Wake(tally, v, tick);
  const TCriterion& criterion = Options_.Criterion;
  const bool active = criterion.Active(), smallest = Options_.TrainGaps;
  const int32_t firstSeat = Lanes[laneIndex].FirstSeat;
  int64_t steady = 0;  // vehicles passed over, each a tick of the comfort tally
  int32_t* const steadyUntil = tally.SteadyUntil;
  // The vehicle ahead of the first: a vehicle the passes visited, or element 0.
  const double aheadFirst = first >= 2 ? logPos[first - 1] : static_cast<double>(lane[first - 1].Pos);
  for (int32_t v = first; v <= near; ++v) {
    if (steadyUntil[v] >= tick) {
      ++steady;
      continue;
    }
    Wake(tally, v, tick);
    const double ahead = v > first ? logPos[v - 1] : aheadFirst;
    const TVehicle& vehicle = lane[v];
    const double pos = logPos[v];
    // Rounding to a double keeps the order with every double, so a double strictly beyond a
    // bound that is a double decides; at the bound the extended position does.
    const bool followed = pos > nearEntry && pos < endLow    ? true
                          : pos < nearEntry || pos > endHigh ? false
                                                             : vehicle.Pos >= NearEntry && vehicle.Pos < end;
    bool steadyPair = false;  // a pair of one train's members cruising, tallied below
    bool mayStay = false;     // cruising steadily, perhaps for ticks to come
    if (followed) {
      const bool onTrack = pos > 0.0 ? true : pos < 0.0 ? false : vehicle.Pos >= 0.0L;
      mayStay = onTrack && vehicle.Cruising && pos > 32.0 && cruised(v);
      if (onTrack && v >= 2) {
        const double gap = ahead - pos;
        const double margin = 1e-9 * (std::fabs(ahead) + std::fabs(pos) + 1.0);
        bool passed;  // surely neither an overlap nor a new smallest gap
        bool unchanged = false;  // the gap of the tick before, to the bit
        if (!(gap > margin)) {
          passed = false;
        } else if (vehicle.Forming) {
          passed = SurelyAbove(gap, bounds.Forming, margin);
        } else if (vehicle.Cruising && lane[v - 1].Cruising && tally.Train[v] > 0 && tally.Train[v] == tally.Train[v - 1]) {
          // Both moved the cruising step exactly since their gap was tallied in the tick before: the
          // same gap and move, which gave no smaller gap then and can give none now. (Both are
          // beyond 32 pixels, where a move is the exact difference of the positions.) The
          // cheaper tests first.
          const double move = logMove[v];
          unchanged = tally.PairTallied[v] == tick - 1 && pos > 32.0 && ahead > 32.0 && cruised(v) && cruised(v - 1);
          passed = unchanged ||
                   (SurelyAbove(gap, bounds.Line, margin) && move > 1e-300 &&
                    SurelyAbove(gap, bounds.TimePerMove * move, margin + 1e-9 * std::fabs(bounds.TimePerMove * move)));
          if (passed) tally.PairTallied[v] = tick;
          steadyPair = mayStay && ahead > 32.0 && cruised(v - 1);
        } else {
          passed = true;
        }
        // Any other vehicle cruising (a train's leader) only needs its gap to stay above 0,
        // which it does while the one ahead cruises too, exactly the cruising step a tick.
        mayStay = mayStay && (steadyPair || (lane[v - 1].Cruising && ahead > 32.0 && cruised(v - 1)));
        if (!passed) GapExactly(tally, lane, v, tick, bounds);
        // Its smallest gap and conflicts, from the extended positions. A vehicle in conflict is
        // swept every tick, so that each of its ticks is counted; one passed over keeps its gap
        // and move, and so stays out of conflict.
        // A gap surely above 0 and, without a criterion, above the smallest the vehicle had or
        // the same as in the tick before (or with no smallest gaps asked for), changes neither.
        if ((active || !(gap > margin) ||
             (smallest && !unchanged && !SurelyAbove(gap, tally.MinGapNear[v], margin))) &&
            NoteGap(tally, lane, v, lane[v - 1].Pos - vehicle.Pos, log.Prior[v], tick, criterion, active, smallest,
                    firstSeat))
          mayStay = false;
      }
      comfort.AddMove(vehicle, tally.Motion[v], logMove[v], onTrack, vehicle.Pos, tick, v);
    }
    if (pos >= tally.NextMarkLow[v] && vehicle.Pos >= tally.NextMark[v]) ReachMark(laneIndex, v, vehicle.Pos, tick);
    if (mayStay) {
      const int32_t ticks = SteadyTicks(tally, lane, v, tick, steadyPair, endLow, cruising);
      if (ticks > 0) {
        steadyUntil[v] = tick + ticks;
        tally.SteadyPair[v] = steadyPair;
      }
    }
  }
  comfort.AddSteady(steady);
  comfort.Finish();
}

// The state changes of a lane's pass, from its report: every vehicle the pass moved whose
// state after the pass differs from its state before, in vehicle order, written as events
// and tallied as groups.
void TRunRecorder::RecordChanges(int32_t laneIndex, int32_t tick) {
  const TVehicle* lane = Lanes[laneIndex].Vehicles;
  const TPassReport& report = *Lanes[laneIndex].Report;
  int32_t moved = 0;
  for (int32_t c = 0; c < report.ChangeCount; ++c)
    for (int32_t v = report.Changes[c].First; v <= report.Changes[c].Last; ++v)
      if (!IsMoved_[v]) {
        IsMoved_[v] = true;
        Moved_[moved++] = v;
      }
  std::sort(Moved_, Moved_ + moved);

  TLaneTally& tally = Tally_[laneIndex];
  TLaneSummary& summary = Result_.Lanes[laneIndex];
  TState* before = Before_[laneIndex];
  TGroup group;
  bool open = false;
  for (int32_t i = 0; i < moved; ++i) {
    const int32_t v = Moved_[i];
    IsMoved_[v] = false;
    const TState now = StateOf(lane[v]);
    if (now == before[v]) continue;
    if (open && group.Last == v - 1 && group.From == before[v] && group.To == now) {
      group.Last = v;
    } else {
      if (open) TallyGroup(group, tick, lane, tally, summary);
      group = TGroup{v, v, before[v], now};
      open = true;
    }
    if (Sink_ != nullptr && Options_.Events) {
      Sink_->Event(TEventRecord{tick, Lanes[laneIndex].Number, v, before[v], now, Tally_[laneIndex].Train[v]});
    }
    before[v] = now;
  }
  if (open) TallyGroup(group, tick, lane, tally, summary);
}
