#pragma once
// DOS file services on Linux: DOS-style names, whole-file reads, atomic
// replacement and the advisory lock that lets several nodes share a directory.
#include <optional>
#include <string>
#include <string_view>

namespace doorkit {

// A DOS-style name as Linux finds it: backslashes become slashes, and each
// part of the path that does not exist as written is matched without regard
// to letter case in its directory (an exact match wins). A part that matches
// nothing is kept as written, so a new file gets the name as the program
// writes it.
std::string ResolveDosPath(std::string_view dosPath);

// Whether the file exists and opens for reading; never asks or stops.
bool CanOpenForReading(const std::string& path);

// The whole file, or nothing when it cannot be opened or read; error then
// holds the reason (strerror text).
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error = nullptr);

// Replaces path with content atomically: written to a new file beside it,
// flushed, renamed over it, keeping an existing file's permissions. A path
// that is a symlink is written through to its target. On failure the old file
// is as it was, false is returned and error holds the reason.
bool ReplaceFile(const std::string& path, std::string_view content, std::string* error = nullptr);

// An advisory lock (flock) on a lock file, held for the object's life.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace doorkit
