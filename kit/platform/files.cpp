#include "kit/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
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

bool HasDriveLetter(std::string_view path) {
  return path.size() >= 2 && IsLetter(path[0]) && path[1] == ':';
}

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
std::optional<std::string> MatchInDirectory(const std::string& dir, const std::string& part,
                                            bool folder) {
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
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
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
    if (auto pid = TemporaryFileWriter(e->d_name, name); pid && !Alive(*pid))
      gone.push_back(e->d_name);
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

// A new temporary file beside path (NAME.<process>.XXXXXX.tmp, mode 0600),
// once those of gone writers are removed; its name in temp.
int MakeTemporary(const std::string& path, std::string& temp) {
  RemoveLeftovers(DirectoryOf(path), NameOf(path));
  std::string pattern = path + "." + std::to_string(getpid()) + ".XXXXXX.tmp";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), 4);
  if (fd >= 0) temp = name.data();
  return fd;
}

// A thread that takes no signal, so that the program's handlers run where
// it waits; false with the reason when none can be started.
bool QuietThread(std::function<void()> body, std::thread& thread, std::string& why) {
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &was);
  try {
    thread = std::thread(std::move(body));
  } catch (const std::system_error& e) {
    why = e.what();
  }
  pthread_sigmask(SIG_SETMASK, &was, nullptr);
  return thread.joinable();
}

// A rename or a new file survives a crash only once its directory is on
// disk; false with the reason when the directory cannot be flushed.
bool SyncDirectory(const std::string& dir, std::string& error) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = fd >= 0 && fsync(fd) == 0;
  if (!ok) error = dir + ": the directory cannot be flushed to disk: " + Reason();
  if (fd >= 0) close(fd);
  return ok;
}

// ---- Records of replace sets ----
//
// A record is NUL-ended fields: the mark, then operations of three fields
// each (what, the prepared file, the target), then the end mark. "rename"
// puts the prepared file over the target while it is still there, "remove"
// removes the target, "discard" removes the prepared file.

constexpr std::string_view kRecordMark = "WS41 replace set 1";
constexpr std::string_view kRecordEnd = "end";
constexpr std::size_t kRecordLimit = 1 << 20;

struct Operation {
  std::string what, temp, target;
};

std::string RecordText(const std::vector<Operation>& ops) {
  std::string text(kRecordMark);
  text += '\0';
  for (const Operation& op : ops) {
    for (const std::string* field : {&op.what, &op.temp, &op.target}) {
      text += *field;
      text += '\0';
    }
  }
  text += kRecordEnd;
  text += '\0';
  return text;
}

bool ParseRecord(const std::string& text, std::vector<Operation>& ops) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\0', pos);
    if (end == std::string::npos) return false;
    fields.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  if (fields.size() < 2 || fields.front() != kRecordMark || fields.back() != kRecordEnd ||
      (fields.size() - 2) % 3 != 0)
    return false;
  for (std::size_t i = 1; i + 1 < fields.size(); i += 3) {
    Operation op{fields[i], fields[i + 1], fields[i + 2]};
    // Only what a replace set writes: a prepared file is a temporary file of
    // its target's, beside it.
    const bool known = op.what == "rename" || op.what == "remove" || op.what == "discard";
    const bool temporary =
        op.what == "remove" || (DirectoryOf(op.temp) == DirectoryOf(op.target) &&
                                TemporaryFileWriter(NameOf(op.temp), NameOf(op.target)));
    if (!known || !temporary || op.target.empty()) return false;
    ops.push_back(std::move(op));
  }
  return true;
}

// Writes the record whole or not at all (beside it, then renamed over it),
// flushed to disk with its directory: mode 0600, for this user alone.
// The record written and flushed beside path, not yet in its place; its
// name in temp.
bool WriteRecordFile(const std::string& path, const std::vector<Operation>& ops, std::string& temp,
                     std::string& error) {
  int fd = MakeTemporary(path, temp);
  if (fd < 0) {
    temp.clear();
    error = path + ": " + Reason();
    return false;
  }
  bool ok = WriteAll(fd, RecordText(ops)) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    error = path + ": " + Reason();
    (void)unlink(temp.c_str());
    temp.clear();
  }
  return ok;
}

bool WriteRecord(const std::string& path, const std::vector<Operation>& ops, std::string& error) {
  std::string temp;
  if (!WriteRecordFile(path, ops, temp, error)) return false;
  if (rename(temp.c_str(), path.c_str()) != 0) {
    error = path + ": " + Reason();
    (void)unlink(temp.c_str());
    return false;
  }
  return SyncDirectory(DirectoryOf(path), error);
}

// Carries out a record's operations; each can be done again after a kill.
bool Perform(const std::vector<Operation>& ops, std::string& error) {
  std::set<std::string> dirs;
  for (const Operation& op : ops) {
    dirs.insert(DirectoryOf(op.target));
    int result = 0;
    if (op.what == "rename") {
      struct stat st;
      if (lstat(op.temp.c_str(), &st) != 0) continue;  // in place already
      result = rename(op.temp.c_str(), op.target.c_str());
    } else {
      result = unlink((op.what == "remove" ? op.target : op.temp).c_str());
      if (result != 0 && errno == ENOENT) result = 0;
    }
    if (result != 0) {
      error = op.target + ": " + Reason();
      return false;
    }
  }
  for (const std::string& dir : dirs)
    if (!SyncDirectory(dir, error)) return false;
  return true;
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

FileRead ReadWholeFile(const std::string& path) {
  return ReadRegularFile(path, std::size_t{64} << 20);
}

// ---- Writing ----

PendingReplace::~PendingReplace() { Discard(); }

PendingReplace::PendingReplace(PendingReplace&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, {})),
      fd_(std::exchange(other.fd_, -1)),
      written_(std::exchange(other.written_, false)) {}

PendingReplace& PendingReplace::operator=(PendingReplace&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temp_ = std::exchange(other.temp_, {});
    fd_ = std::exchange(other.fd_, -1);
    written_ = std::exchange(other.written_, false);
  }
  return *this;
}

void PendingReplace::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  written_ = false;
  if (!temp_.empty()) (void)unlink(temp_.c_str());
  temp_.clear();
}

bool PendingReplace::Prepare(const std::string& path, std::string_view content, LinkRule rule,
                             std::string& error) {
  return Reserve(path, rule, error) && Fill(content, error);
}

bool PendingReplace::Reserve(const std::string& path, LinkRule rule, std::string& error) {
  Discard();
  error.clear();
  if (!WhereToWrite(path, rule, target_, error)) return false;
  struct stat old;
  bool existed = false;
  if (!CheckOld(target_, old, existed, error)) return false;
  fd_ = MakeTemporary(target_, temp_);
  if (fd_ < 0) {
    error = Reason();
    return false;
  }
  return true;
}

bool PendingReplace::Fill(std::string_view content, std::string& error) {
  return Write(content, error) && Flush(fsync(fd_) == 0 ? 0 : errno, error);
}

bool PendingReplace::Write(std::string_view content, std::string& error) {
  if (fd_ < 0 || written_) {
    error = "nothing prepared";
    return false;
  }
  // The old file as it is now: another writer may have replaced it since
  // the temporary file was made.
  struct stat old;
  bool existed = false;
  bool ok = CheckOld(target_, old, existed, error);
  // The content first: a write by anyone but root clears the set-uid bit.
  if (ok && !WriteAll(fd_, content)) ok = false, error = Reason();
  if (ok && existed) ok = KeepAttributes(fd_, old, error);
  if (ok && !existed && fchmod(fd_, NewFileMode()) != 0) ok = false, error = Reason();
  if (!ok) Discard();
  written_ = ok;
  return ok;
}

bool PendingReplace::Flush(int syncError, std::string& error) {
  bool ok = syncError == 0;
  if (!ok) error = std::strerror(syncError);
  if (close(std::exchange(fd_, -1)) != 0 && ok) ok = false, error = Reason();
  written_ = false;
  if (!ok) Discard();
  return ok;
}

bool PendingReplace::Commit(std::string& error) {
  if (temp_.empty() || fd_ >= 0) {
    error = "nothing prepared";
    return false;
  }
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    error = Reason();
    Discard();
    return false;
  }
  temp_.clear();
  return SyncDirectory(DirectoryOf(target_), error);
}

ReplaceSet::~ReplaceSet() { Clear(); }

void ReplaceSet::Clear() {
  files_.clear();
  if (!staged_.empty()) (void)unlink(staged_.c_str());
  staged_.clear();
}

bool ReplaceSet::Add(const std::string& path, std::string_view content, LinkRule rule,
                     std::string& error) {
  File file{path, {}, std::nullopt};
  if (!file.pending.Prepare(path, content, rule, error)) return false;
  files_.push_back(std::move(file));
  return true;
}

bool ReplaceSet::Reserve(const std::string& path, LinkRule rule, std::string& error) {
  File file{path, {}, std::nullopt};
  if (!file.pending.Reserve(path, rule, error)) return false;
  files_.push_back(std::move(file));
  return true;
}

bool ReplaceSet::Fill(std::size_t i, std::string_view content, std::string& error) {
  return files_[i].pending.Write(content, error);
}

// The files filled since they were reserved go to disk together, so that the
// disk takes them in one go where it can, not one after another.
bool ReplaceSet::FlushFilled(std::string& error) {
  std::vector<PendingReplace*> filled;
  for (File& f : files_) {
    if (f.pending.fd_ < 0) continue;
    if (!f.pending.written_) {
      error = f.path + ": cannot be written: nothing prepared";
      return false;
    }
    filled.push_back(&f.pending);
  }
  if (filled.empty()) return true;
  std::vector<int> errors(filled.size(), -1);  // -1: not yet synced
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < filled.size(); ++i) {
    std::thread thread;
    std::string why;
    if (!QuietThread([&, i] { errors[i] = fsync(filled[i]->fd_) == 0 ? 0 : errno; }, thread, why))
      break;  // synced below, one after another
    threads.push_back(std::move(thread));
  }
  errors[0] = fsync(filled[0]->fd_) == 0 ? 0 : errno;
  for (std::thread& t : threads) t.join();
  bool ok = true;
  for (std::size_t i = 0; i < filled.size(); ++i) {
    if (errors[i] < 0) errors[i] = fsync(filled[i]->fd_) == 0 ? 0 : errno;
    std::string why;
    if (!filled[i]->Flush(errors[i], why) && ok) {
      ok = false;
      for (const File& f : files_)
        if (&f.pending == filled[i]) error = f.path + ": cannot be written: " + why;
    }
  }
  return ok;
}

bool ReplaceSet::Stage(std::string& error) {
  if (!staged_.empty()) (void)unlink(staged_.c_str());
  staged_.clear();
  std::vector<Operation> ops;
  for (const File& f : files_) ops.push_back({"rename", f.pending.temp_, f.pending.target_});
  stagedFiles_ = files_.size();
  return WriteRecordFile(record_, ops, staged_, error);
}

// The record goes into place, flushed: the one staged when it still names
// every file, or one written now.
bool ReplaceSet::PlaceRecord(std::string& error) {
  if (!FlushFilled(error)) return false;
  if (staged_.empty() || stagedFiles_ != files_.size()) {
    if (!staged_.empty()) (void)unlink(staged_.c_str());
    staged_.clear();
    std::vector<Operation> ops;
    for (const File& f : files_) ops.push_back({"rename", f.pending.temp_, f.pending.target_});
    return WriteRecord(record_, ops, error);
  }
  const std::string staged = std::exchange(staged_, {});
  if (rename(staged.c_str(), record_.c_str()) != 0) {
    error = record_ + ": " + Reason();
    (void)unlink(staged.c_str());
    return false;
  }
  return SyncDirectory(DirectoryOf(record_), error);
}

bool ReplaceSet::Commit(std::string& error) {
  if (!PlaceRecord(error)) return false;
  std::set<std::string> dirs;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    PendingReplace& p = files_[i].pending;
    if (rename(p.temp_.c_str(), p.target_.c_str()) != 0) {
      error = files_[i].path + ": cannot be written: " + Reason();
      PutBack(i, error);
      return false;
    }
    p.temp_.clear();
    dirs.insert(DirectoryOf(p.target_));
  }
  for (const std::string& dir : dirs)
    if (!SyncDirectory(dir, error)) return false;
  (void)unlink(record_.c_str());
  return true;
}

// The files before failed are given their old content back, those from it on
// are dropped: a second record first, so that a kill midway is finished too.
void ReplaceSet::PutBack(std::size_t failed, std::string& error) {
  std::vector<PendingReplace> back(failed);
  std::vector<Operation> ops;
  for (std::size_t i = 0; i < failed; ++i) {
    const File& f = files_[i];
    std::string why;
    if (!f.before) {
      ops.push_back({"remove", "", f.pending.target_});
    } else if (back[i].Prepare(f.pending.target_, *f.before, LinkRule::InsideDirectory, why)) {
      ops.push_back({"rename", back[i].temp_, f.pending.target_});
    } else {
      error += "; " + f.path + " could not be put back: " + why;
    }
  }
  for (std::size_t i = failed; i < files_.size(); ++i)
    ops.push_back({"discard", files_[i].pending.temp_, files_[i].pending.target_});
  std::string why;
  if (!WriteRecord(record_, ops, why) || !Perform(ops, why)) {
    error += "; " + why;
    return;
  }
  for (PendingReplace& p : back) p.temp_.clear();
  for (std::size_t i = failed; i < files_.size(); ++i) files_[i].pending.temp_.clear();
  (void)unlink(record_.c_str());
}

bool FinishReplaceSet(const std::string& recordPath, bool& finished, std::string& error) {
  finished = false;
  struct stat st;
  if (lstat(recordPath.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    error = recordPath + ": " + Reason();
    return false;
  }
  // Only a record this user wrote is acted on: it renames and removes files.
  const uid_t me = geteuid();
  if (!S_ISREG(st.st_mode) || (st.st_uid != me && me != 0) || (st.st_mode & 0077) != 0) {
    error = recordPath + ": not a record of this door's (a regular file of its user, mode 0600)";
    return false;
  }
  const FileRead read = ReadRegularFile(recordPath, kRecordLimit);
  if (!read.bytes) {
    error = recordPath + ": cannot be read: " + read.reason;
    return false;
  }
  std::vector<Operation> ops;
  if (!ParseRecord(*read.bytes, ops)) {
    error = recordPath + ": not a whole record of a replace";
    return false;
  }
  if (!Perform(ops, error)) return false;
  if (unlink(recordPath.c_str()) != 0 && errno != ENOENT) {
    error = recordPath + ": " + Reason();
    return false;
  }
  finished = true;
  return true;
}

bool ReplaceFile(const std::string& path, std::string_view content, std::string& error,
                 LinkRule rule) {
  PendingReplace replace;
  return replace.Prepare(path, content, rule, error) && replace.Commit(error);
}

bool RemoveFile(const std::string& path, std::string& error) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  error = Reason();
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
  std::string_view middle =
      entry.substr(name.size() + 1, entry.size() - name.size() - 1 - kEnd.size());
  if (middle.size() < 8 || middle[middle.size() - 7] != '.') return std::nullopt;
  std::string_view digits = middle.substr(0, middle.size() - 7);
  const bool number =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits.size() > 9 || !number) return std::nullopt;
  return std::atoi(std::string(digits).c_str());
}

// ---- Locking ----

namespace {

constexpr char kLockKeeper[] = "held";

// The lock directory opened for locking: made 0700 where nothing is, with a
// file in it so that no removal of files can take it away; refused when it
// is not a directory of this user (root takes any).
int OpenLockDirectory(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      error = path + ": cannot be made: " + Reason();
      return -1;
    }
    fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    error = path + ": " +
            (errno == ENOTDIR || errno == ELOOP ? std::string("not a lock directory") : Reason());
    return -1;
  }
  struct stat st;
  const uid_t me = geteuid();
  if (fstat(fd, &st) != 0) {
    error = path + ": " + Reason();
  } else if (st.st_uid != me && me != 0) {
    error = path + ": the lock belongs to another user";
  } else if ((st.st_mode & 0077) != 0 && fchmod(fd, st.st_mode & 0700) != 0) {
    error = path + ": cannot be closed to other users: " + Reason();
  } else {
    const int held = openat(fd, kLockKeeper, O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (held >= 0) close(held);
  }
  if (!error.empty()) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the name still names the file that fd holds.
bool StillNamed(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// One try, or a blocking wait: the lock held on a file the name still names
// (fd), another holder (-1, error empty), or a failure (-1, error set).
int TakeLock(const std::string& path, bool block, std::string& error) {
  for (;;) {
    int fd = OpenLockDirectory(path, error);
    if (fd < 0) return -1;
    int result;
    do result = flock(fd, block ? LOCK_EX : LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      if (errno != EWOULDBLOCK) error = path + ": cannot be locked: " + Reason();
      close(fd);
      return -1;
    }
    if (StillNamed(fd, path)) return fd;
    close(fd);  // removed or replaced while it was waited for
  }
}

}  // namespace

// What the waiting thread and the PrivateLock share; the thread keeps it alive
// past a PrivateLock given up.
struct PrivateLock::Waiter {
  std::string path;
  int ready = -1;  // eventfd, written once the wait is over
  std::mutex mutex;
  bool over = false, abandoned = false;
  int fd = -1;
  std::string error;
  ~Waiter() {
    if (ready >= 0) close(ready);
  }
};

PrivateLock::PrivateLock(std::string path) : path_(std::move(path)) {
  fd_ = TakeLock(path_, false, error_);
}

PrivateLock::~PrivateLock() {
  if (waiter_) {
    std::lock_guard<std::mutex> hold(waiter_->mutex);
    waiter_->abandoned = true;
    if (waiter_->over && waiter_->fd >= 0) close(waiter_->fd);
  }
  if (fd_ >= 0) close(fd_);  // and with it the lock
}

bool PrivateLock::Try() {
  if (!Held() && !Failed() && !waiter_) fd_ = TakeLock(path_, false, error_);
  return Held();
}

int PrivateLock::WaitDescriptor() {
  if (Held() || Failed()) return -1;
  if (waiter_) return waiter_->ready;
  auto waiter = std::make_shared<Waiter>();
  waiter->path = path_;
  waiter->ready = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (waiter->ready < 0) {
    error_ = path_ + ": " + Reason();
    return -1;
  }
  std::thread thread;
  std::string why;
  const bool started = QuietThread(
      [waiter] {
        std::string error;
        const int fd = TakeLock(waiter->path, true, error);
        std::lock_guard<std::mutex> hold(waiter->mutex);
        waiter->over = true;
        if (waiter->abandoned) {
          if (fd >= 0) close(fd);  // the lock goes on to the next node at once
          return;
        }
        waiter->fd = fd;
        waiter->error = error.empty() && fd < 0 ? waiter->path + ": cannot be locked" : error;
        const std::uint64_t one = 1;
        (void)!write(waiter->ready, &one, sizeof one);
      },
      thread, why);
  if (!started) {
    error_ = path_ + ": cannot wait for the lock: " + why;
    return -1;
  }
  thread.detach();
  waiter_ = std::move(waiter);
  return waiter_->ready;
}

bool DescriptorReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

bool PrivateLock::Update() {
  if (Held() || Failed() || !waiter_) return Held();
  std::lock_guard<std::mutex> hold(waiter_->mutex);
  if (!waiter_->over) return false;
  fd_ = waiter_->fd;
  waiter_->fd = -1;
  if (fd_ < 0) error_ = waiter_->error;
  return Held();
}

bool PrivateLock::Wait(int stopDescriptor) {
  const int ready = WaitDescriptor();
  if (ready < 0) return Held();
  while (!Update()) {
    if (Failed()) return false;
    pollfd fds[2] = {{ready, POLLIN, 0}, {stopDescriptor, POLLIN, 0}};
    if (poll(fds, stopDescriptor >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) return Update();
  }
  return true;
}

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
