#include "kit/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace doorkit {

namespace {

std::string Reason() { return std::strerror(errno); }

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDriveLetter(std::string_view path) { return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':'; }

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Names ----

// A drive letter stands for the root, or for the folder the sysop names for
// it: a BBS moved from DOS keeps its C:\BBS\... paths.
std::string WithoutDrive(std::string_view dosPath) {
  if (!HasDriveLetter(dosPath)) return std::string(dosPath);
  char drive = dosPath[0];
  if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');
  std::string_view rest = dosPath.substr(2);
  while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  const char* folder = std::getenv((std::string("WS41_DRIVE_") + drive).c_str());
  std::string root = folder && *folder ? folder : "/";
  if (root.back() != '/') root += '/';
  return root + std::string(rest);
}

// The entry of dir whose name equals part without regard to letter case: a
// directory for a folder of the path, anything else for its last part.
std::optional<std::string> MatchInDirectory(const std::string& dir, const std::string& part, bool folder) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::nullopt;
  const std::string want = Lower(part);
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    if (Lower(e->d_name) != want) continue;
    struct stat st;
    const bool isDirectory = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    if (isDirectory == folder) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

// ---- Reading ----

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory, not a file";
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISCHR(mode)) return "a character device, not a regular file";
  if (S_ISBLK(mode)) return "a block device, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  return "not a regular file";
}

std::string SizeText(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

FileIdentity IdentityFrom(const struct stat& st) {
  FileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = static_cast<std::uint64_t>(st.st_size);
  id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

bool IsBrokenLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0;
}

// Reads what fd holds, at most limit bytes; false with the reason otherwise.
bool ReadUpTo(int fd, std::size_t limit, std::string& content, std::string& reason) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = Reason();
      return false;
    }
    if (n == 0) return true;
    if (content.size() + static_cast<std::size_t>(n) > limit) {
      reason = "larger than " + SizeText(limit);
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(n));
  }
}

// ---- Writing ----

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Inside(const std::string& path, const std::string& dir) {
  if (dir == "/") return true;
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

// Where the bytes for path go: path itself, or the target of the link at
// path when the rule lets the write through.
bool WhereToWrite(const std::string& path, LinkRule rule, std::string& target, std::string& error) {
  struct stat link;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
    target = path;
    return true;
  }
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) {
    error = errno == ENOENT ? "a broken symbolic link" : Reason();
    return false;
  }
  if (rule == LinkRule::InsideDirectory) {
    char dir[PATH_MAX];
    if (!realpath(DirectoryOf(path).c_str(), dir)) {
      error = Reason();
      return false;
    }
    if (!Inside(real, dir)) {
      error = std::string("a symbolic link out of its directory, to ") + real;
      return false;
    }
  } else {
    struct stat st;
    if (stat(real, &st) != 0) {
      error = Reason();
      return false;
    }
    if (link.st_uid != 0 && st.st_uid != link.st_uid) {
      error = std::string("a symbolic link to a file of another owner, ") + real;
      return false;
    }
  }
  target = real;
  return true;
}

bool Alive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Temporary files of name in dir whose writer is gone: a replace killed
// before its rename.
void RemoveLeftovers(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> gone;
  while (dirent* e = readdir(d))
    if (auto pid = TemporaryFileWriter(e->d_name, name); pid && !Alive(*pid)) gone.push_back(e->d_name);
  for (const auto& entry : gone) (void)unlinkat(dirfd(d), entry.c_str(), 0);
  closedir(d);
}


// Gives the temporary file what the sysop set on the old one. The owner is
// set first: a change of owner clears the set-uid and set-gid bits.
bool KeepAttributes(int fd, const struct stat& old, std::string& error) {
  const bool root = geteuid() == 0;
  (void)fchown(fd, root ? old.st_uid : static_cast<uid_t>(-1), old.st_gid);
  if (fchmod(fd, old.st_mode & 07777) != 0) {
    error = Reason();
    return false;
  }
  struct stat now;
  if (fstat(fd, &now) != 0) {
    error = Reason();
    return false;
  }
  if (now.st_gid != old.st_gid) {
    error = "its group (" + LocalAccountName("/etc/group", old.st_gid) + ") cannot be kept";
  } else if ((now.st_mode & 07777) != (old.st_mode & 07777)) {
    error = "its permission bits cannot be kept";
  } else if (now.st_uid != old.st_uid && (old.st_mode & S_ISUID)) {
    error = "it is set-uid and its owner cannot be kept";
  }
  return error.empty();
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file to be replaced must be one regular file; false with the reason.
bool CheckOld(const std::string& target, struct stat& old, bool& existed, std::string& error) {
  existed = lstat(target.c_str(), &old) == 0;
  if (!existed) {
    if (errno == ENOENT) return true;
    error = Reason();
    return false;
  }
  if (!S_ISREG(old.st_mode)) {
    error = KindOf(old.st_mode);
    return false;
  }
  if (old.st_nlink > 1) {
    error = "a file with " + std::to_string(old.st_nlink) +
            " hard links, which replacing it would split from one another";
    return false;
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

// ---- Names ----

std::string ResolveDosPath(std::string_view dosPath) {
  std::string path = WithoutDrive(dosPath);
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
        const bool folder = slash < path.size();
        if (auto m = MatchInDirectory(resolved.empty() ? "." : resolved, part, folder))
          candidate = resolved + *m;
      }
      resolved = candidate;
    }
    if (slash < path.size()) resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

bool IsAbsoluteDosPath(std::string_view dosPath) {
  return HasDriveLetter(dosPath) || (!dosPath.empty() && (dosPath[0] == '/' || dosPath[0] == '\\'));
}

// ---- Reading ----

FileRead ReadRegularFile(const std::string& path, std::size_t limit) {
  FileRead r;
  struct stat st;
  // Looked at before it is opened: opening a FIFO or a device can wait, or
  // do something to the device.
  if (stat(path.c_str(), &st) != 0) {
    const int error = errno;
    const bool broken = error == ENOENT && IsBrokenLink(path);
    r.missing = error == ENOENT && !broken;
    r.reason = broken ? "a broken symbolic link" : std::strerror(error);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.reason = KindOf(st.st_mode);
    return r;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    r.reason = Reason();
    return r;
  }
  std::string content;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    r.reason = Reason();
  } else if (!S_ISREG(st.st_mode)) {  // swapped since the look
    r.reason = KindOf(st.st_mode);
    ok = false;
  } else if (static_cast<std::uint64_t>(st.st_size) > limit) {
    r.reason = "larger than " + SizeText(limit);
    ok = false;
  } else {
    ok = ReadUpTo(fd, limit, content, r.reason);
  }
  close(fd);
  if (!ok) return r;
  r.bytes = std::move(content);
  r.identity = IdentityFrom(st);
  return r;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityFrom(st);
}

bool CanOpenForReading(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string* error) {
  FileRead r = ReadRegularFile(path, std::size_t{64} << 20);
  if (!r.bytes && error) *error = r.reason;
  return std::move(r.bytes);
}

// ---- Writing ----

PendingReplace::~PendingReplace() { Discard(); }

PendingReplace::PendingReplace(PendingReplace&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::exchange(other.temp_, {})) {}

PendingReplace& PendingReplace::operator=(PendingReplace&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, {});
  }
  return *this;
}

void PendingReplace::Discard() {
  if (!temp_.empty()) (void)unlink(temp_.c_str());
  temp_.clear();
}

bool PendingReplace::Prepare(const std::string& path, std::string_view content, LinkRule rule,
                             std::string& error) {
  Discard();
  error.clear();
  if (!WhereToWrite(path, rule, target_, error)) return false;
  struct stat old;
  bool existed = false;
  if (!CheckOld(target_, old, existed, error)) return false;

  const std::string dir = DirectoryOf(target_);
  RemoveLeftovers(dir, NameOf(target_));
  std::string pattern = target_ + "." + std::to_string(getpid()) + ".XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemps(name.data(), 4);
  if (fd < 0) {
    error = Reason();
    return false;
  }
  temp_ = name.data();
  // The content first: a write by anyone but root clears the set-uid bit.
  bool ok = WriteAll(fd, content);
  if (!ok) error = Reason();
  if (ok && existed) ok = KeepAttributes(fd, old, error);
  if (ok && !existed && fchmod(fd, NewFileMode()) != 0) ok = false, error = Reason();
  if (ok && fsync(fd) != 0) ok = false, error = Reason();
  if (close(fd) != 0 && ok) ok = false, error = Reason();
  if (!ok) Discard();
  return ok;
}

bool PendingReplace::Commit(std::string& error) {
  if (temp_.empty()) {
    error = "nothing prepared";
    return false;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    error = Reason();
    Discard();
    return false;
  }
  temp_.clear();
  // The rename itself survives a crash only once the directory is on disk.
  SyncDirectory(DirectoryOf(target_));
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string* error, LinkRule rule) {
  PendingReplace replace;
  std::string reason;
  if (replace.Prepare(path, content, rule, reason) && replace.Commit(reason)) return true;
  if (error) *error = reason;
  return false;
}

bool RemoveFile(const std::string& path, std::string* error) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  if (error) *error = Reason();
  return false;
}

bool CreateEmptyIfMissing(const std::string& path, std::string& error) {
  // O_EXCL never follows a symbolic link, nor empties what is already there.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0664);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  if (errno != EEXIST) {
    error = Reason();
    return false;
  }
  if (IsBrokenLink(path)) {
    error = "a broken symbolic link";
    return false;
  }
  return true;
}

std::optional<int> TemporaryFileWriter(std::string_view entry, std::string_view name) {
  // NAME . digits . six characters .tmp
  constexpr std::string_view kEnd = ".tmp";
  if (entry.size() < name.size() + 1 + 1 + 7 + kEnd.size() || !entry.starts_with(name) ||
      entry[name.size()] != '.' || !entry.ends_with(kEnd))
    return std::nullopt;
  std::string_view middle = entry.substr(name.size() + 1, entry.size() - name.size() - 1 - kEnd.size());
  if (middle.size() < 8 || middle[middle.size() - 7] != '.') return std::nullopt;
  std::string_view digits = middle.substr(0, middle.size() - 7);
  const bool number =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits.size() > 9 || !number) return std::nullopt;
  return std::atoi(std::string(digits).c_str());
}

// ---- Locking ----

DirectoryLock::DirectoryLock(const std::string& dir, int stopDescriptor) {
  fd_ = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = Reason();
    return;
  }
  // Polled rather than waited for in flock(): a stop signal that arrives
  // just before the wait must still end it.
  int waitMs = 1;
  for (;;) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      error_ = Reason();
      break;
    }
    pollfd stop{stopDescriptor, POLLIN, 0};
    int n = poll(&stop, stopDescriptor >= 0 ? 1 : 0, waitMs);
    if (n > 0) {
      gaveUp_ = true;
      error_ = "the wait for the lock was given up";
      break;
    }
    waitMs = std::min(waitMs * 2, 20);
  }
  close(fd_);
  fd_ = -1;
}

DirectoryLock::~DirectoryLock() {
  if (fd_ >= 0) close(fd_);
}

std::string LocalAccountName(const std::string& table, unsigned long id) {
  // name:password:id:... a line; an account table past 4 MB is not read.
  const FileRead read = ReadRegularFile(table, 4 << 20);
  const std::string number = std::to_string(id);
  if (read.bytes) {
    std::string_view rest = *read.bytes;
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view line = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first == line.npos ? line.npos : first + 1);
      if (second == line.npos || first == 0) continue;
      const std::size_t third = line.find(':', second + 1);
      if (line.substr(second + 1, third == line.npos ? line.npos : third - second - 1) == number)
        return std::string(line.substr(0, first));
    }
  }
  return number;
}

}  // namespace doorkit
