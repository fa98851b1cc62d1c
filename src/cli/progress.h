#pragma once
// One updating line on stderr for long work: how far it is (percent, items done of all),
// and an estimate of the time left. Shown only when stderr is a terminal, so that logs
// and pipes get nothing of it.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TProgress {
 public:
  // `what` names the work ("video v.mp4"), `unit` its items ("frames"); `total` > 0.
  TProgress(std::string what, std::string unit, int64_t total);
  ~TProgress();  // ends a line still open, so that what follows starts on a line of its own
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // `done` items are done; redraws the line at most every tenth of a second.
  void Update(int64_t done);
  // Shows the last count and ends the line.
  void End();

  bool Shown() const { return Shown_; }

 private:
  using TClock = std::chrono::steady_clock;
  void Draw(int64_t done);

  std::string What_, Unit_;
  int64_t Total_;
  bool Shown_;   // stderr is a terminal
  bool Open_ = false;
  TClock::time_point Start_, LastDrawn_;
  size_t Width_ = 0;  // of the line last drawn, to blank what a shorter line leaves
};

// "1:05" for 65 seconds, "1:01:05" from an hour on.
std::string DurationText(int64_t seconds);

// While it lives, every sweep of the process shows its runs on one progress line named `what`
// ("compare"), drawn when the first run is delivered.
class TSweepProgress {
 public:
  explicit TSweepProgress(std::string what);
  ~TSweepProgress();
  TSweepProgress(const TSweepProgress&) = delete;
  TSweepProgress& operator=(const TSweepProgress&) = delete;

 private:
  std::string What_;
  std::unique_ptr<TProgress> Line_;
};
