#include "kit/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace doorkit {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals part without regard to letter case.
std::optional<std::string> MatchInDirectory(const std::string& dir, const std::string& part) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  const std::string want = Lower(part);
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (Lower(e->d_name) == want) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

std::string Reason() { return std::strerror(errno); }

}  // namespace

std::string ResolveDosPath(std::string_view dosPath) {
  std::string path(dosPath);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || Exists(path)) return path;

  std::string resolved;
  std::size_t pos = 0;
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    if (!part.empty()) {
      std::string candidate = resolved + part;
      if (!Exists(candidate) && part != "." && part != "..") {
        std::string dir = resolved.empty() ? "." : resolved;
        if (auto m = MatchInDirectory(dir, part)) candidate = resolved + *m;
      }
      resolved = candidate;
    }
    if (slash < path.size()) resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

bool CanOpenForReading(const std::string& path) {
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool regular = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  close(fd);
  return regular;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = Reason();
    return std::nullopt;
  }
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = Reason();
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return content;
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string* error) {
  // Write through a symlink to its target, so the BBS's link stays a link.
  std::string target = path;
  char real[PATH_MAX];
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && realpath(path.c_str(), real))
    target = real;

  struct stat st;
  bool existed = stat(target.c_str(), &st) == 0;
  mode_t mode;
  if (existed) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }

  std::string dir = ".";
  if (auto slash = target.rfind('/'); slash != std::string::npos)
    dir = slash == 0 ? "/" : target.substr(0, slash);
  std::string temp = target + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    if (error) *error = Reason();
    return false;
  }
  auto fail = [&] {
    if (error) *error = Reason();
    close(fd);
    unlink(name.data());
    return false;
  };
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail();
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (fchmod(fd, mode) != 0) return fail();
  if (existed) (void)fchown(fd, st.st_uid, st.st_gid);
  if (fsync(fd) != 0) return fail();
  if (close(fd) != 0) {
    if (error) *error = Reason();
    unlink(name.data());
    return false;
  }
  if (rename(name.data(), target.c_str()) != 0) {
    if (error) *error = Reason();
    unlink(name.data());
    return false;
  }
  // The rename itself survives a crash only once the directory is on disk.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    (void)fsync(dfd);
    close(dfd);
  }
  return true;
}

FileLock::FileLock(const std::string& lockPath) {
  fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
  if (fd_ < 0) {
    error_ = Reason();
    return;
  }
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = Reason();
    close(fd_);
    fd_ = -1;
    return;
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace doorkit
