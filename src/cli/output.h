#pragma once
// An output file written to a temporary name beside its target and renamed over it only
// when complete: a failed run leaves no file behind and never replaces a good one.
#include <cstddef>
#include <memory>
#include <string>

#include <QString>

class QSaveFile;
class QImage;

class TOutputFile {
 public:
  TOutputFile();
  ~TOutputFile();  // without Commit the temporary file is removed
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Creates the temporary file; false with Error() set when the path cannot be written.
  bool Open(const QString& path);
  void Write(const char* data, size_t length);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Encodes a PNG into the file.
  void WritePng(const QImage& image);
  // Flushes and renames the file to its target; false with Error() set on any failure.
  bool Commit();
  const QString& Path() const { return Path_; }
  const std::string& Error() const { return Error_; }

 private:
  void Flush();

  std::unique_ptr<QSaveFile> File_;
  QString Path_;
  std::string Buffer_;
  std::string Error_;
  bool Failed_ = false;
};
