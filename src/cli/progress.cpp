#include "cli/progress.h"

#include <cstdio>

#include <unistd.h>

#include "analysis/sweep.h"

TProgress::TProgress(std::string what, std::string unit, int64_t total)
    : What_(std::move(what)), Unit_(std::move(unit)), Total_(total > 0 ? total : 1), Shown_(isatty(STDERR_FILENO) == 1) {
  Start_ = TClock::now();
  LastDrawn_ = Start_;
  if (Shown_) Draw(0);
}

TProgress::~TProgress() {
  if (Open_) std::fputc('\n', stderr);
}

void TProgress::Update(int64_t done) {
  if (!Shown_) return;
  const TClock::time_point now = TClock::now();
  if (now - LastDrawn_ < std::chrono::milliseconds(100)) return;
  LastDrawn_ = now;
  Draw(done);
}

void TProgress::End() {
  if (!Shown_ || !Open_) return;
  Draw(Total_);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  Open_ = false;
}

void TProgress::Draw(int64_t done) {
  const double elapsed = std::chrono::duration<double>(TClock::now() - Start_).count();
  std::string line = What_ + ": " + std::to_string(done * 100 / Total_) + "% (" + std::to_string(done) + "/" +
                     std::to_string(Total_) + " " + Unit_ + ")";
  if (done >= Total_)
    line += ", done in " + DurationText(static_cast<int64_t>(elapsed + 0.5));
  else if (done > 0 && elapsed >= 0.5)  // too early, the estimate would only be noise
    line += ", about " + DurationText(static_cast<int64_t>(elapsed * (Total_ - done) / done + 0.5)) + " left";
  const size_t width = line.size();
  if (width < Width_) line.append(Width_ - width, ' ');
  Width_ = width;
  std::fputc('\r', stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  Open_ = true;
}

std::string DurationText(int64_t seconds) {
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return text;
}

TSweepProgress::TSweepProgress(std::string what) : What_(std::move(what)) {
  SweepHooks.Progress = [this](int32_t done, int32_t all) {
    if (!Line_) Line_ = std::make_unique<TProgress>(What_, "runs", all);
    Line_->Update(done);
    if (done < all) return;
    Line_->End();
    Line_.reset();  // a study of several sweeps shows each on a line of its own
  };
}

TSweepProgress::~TSweepProgress() { SweepHooks.Progress = nullptr; }
