#include "cli/output.h"

#include <QImage>
#include <QSaveFile>

namespace {
constexpr size_t FlushSize = 1 << 20;
}

TOutputFile::TOutputFile() = default;
TOutputFile::~TOutputFile() = default;

bool TOutputFile::Open(const QString& path) {
  Path_ = path;
  File_ = std::make_unique<QSaveFile>(path);
  if (!File_->open(QIODevice::WriteOnly)) {
    Error_ = "cannot write " + path.toStdString() + ": " + File_->errorString().toStdString();
    File_.reset();
    return false;
  }
  return true;
}

void TOutputFile::Write(const char* data, size_t length) {
  Buffer_.append(data, length);
  if (Buffer_.size() >= FlushSize) Flush();
}

void TOutputFile::Flush() {
  if (!File_ || Buffer_.empty()) return;
  if (!Failed_ && File_->write(Buffer_.data(), static_cast<qint64>(Buffer_.size())) !=
                      static_cast<qint64>(Buffer_.size())) {
    Failed_ = true;
    Error_ = "cannot write " + Path_.toStdString() + ": " + File_->errorString().toStdString();
  }
  Buffer_.clear();
}

void TOutputFile::WritePng(const QImage& image) {
  if (!File_) return;
  Flush();
  if (!Failed_ && !image.save(File_.get(), "PNG")) {
    Failed_ = true;
    Error_ = "cannot write the PNG picture " + Path_.toStdString();
  }
}

bool TOutputFile::Commit() {
  if (!File_) return false;
  Flush();
  if (Failed_) {
    File_->cancelWriting();
    File_.reset();
    return false;
  }
  if (!File_->commit()) {
    Error_ = "cannot write " + Path_.toStdString() + ": " + File_->errorString().toStdString();
    File_.reset();
    return false;
  }
  File_.reset();
  return true;
}
