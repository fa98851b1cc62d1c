#pragma once
// The outputs of one command. A regular file is written to a temporary beside its target
// and renamed over it only when every output of the command is complete and synced, so a
// failed command leaves no file behind and never replaces a good file with a broken one.
// The temporary has no name at all where the file system allows (O_TMPFILE), so that even
// a killed command leaves nothing; it is given a short name only at its commit. Elsewhere
// it is a short hidden name, ".tc" and random letters, whatever the target's name. An
// existing target that may not be written is refused, as a shell's redirection refuses it.
// Standard output ("-"), and a target that exists and is not a regular file (a FIFO, a
// device such as /dev/null), are streams: written through as the command goes, never
// replaced, and a write error on them fails the command like any other.
#include <cstddef>
#include <string>
#include <vector>

class TOutputFile {
 public:
  TOutputFile() = default;
  ~TOutputFile();  // without Commit the temporary file is removed
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Creates the temporary file, or opens the stream; false with Error() set on failure.
  bool Open(const std::string& path);
  void Write(const char* data, size_t length);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Writes everything still buffered; a regular file is then synced and closed.
  bool Finish();
  // Renames a finished temporary file over its target (a stream has nothing to do).
  bool Commit();
  // Removes the temporary file; a stream is left as it is.
  void Discard();

  bool IsStream() const { return Stream_; }
  bool IsStandardOutput() const { return Path_ == "-"; }
  const std::string& Path() const { return Path_; }
  const std::string& Error() const { return Error_; }

 private:
  void Flush();
  void Fail(const char* what, int error);
  bool OpenTemporary();
  bool NameTheUnnamed();

  std::string Path_;
  std::string Target_;     // the file renamed over (symbolic links followed)
  std::string Temporary_;  // empty for a stream, and for an unnamed temporary until its commit
  int Fd_ = -1;
  bool Stream_ = false;
  bool Unfinished_ = false;  // a temporary not yet synced
  bool Failed_ = false;
  std::string Buffer_;
  std::string Error_;
};

// What identifies the file an output path names, whatever its spelling: the device and
// inode of an existing file, or else the device and inode of its folder and its name (one
// folder reached through a symbolic link or a bind mount is one folder).
// Standard output is "-". Two outputs with one identity would overwrite each other.
std::string OutputIdentity(const std::string& path);
// The identity of the file that standard output writes to, in the same form; empty when it
// is closed or a character device (a terminal, /dev/null), which two writers cannot spoil.
std::string StandardOutputIdentity();

// Finishes every output: writes what is buffered and syncs each temporary, which stays
// uncommitted. False with `error` set, every output discarded, when one fails.
bool FinishOutputs(const std::vector<TOutputFile*>& outputs, std::string& error);

// Finishes every output (if not yet finished), then commits the regular files. False with `error` set when one
// fails: before the first rename no target has changed; a rename that fails after others
// succeeded names the files already replaced.
bool CommitOutputs(const std::vector<TOutputFile*>& outputs, std::string& error);
