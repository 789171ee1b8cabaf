#include "setup/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "setup/setup_error.h"

namespace ws41cfg {

namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir == "." ? name : dir + "/" + name;
}

[[noreturn]] void Fail(const std::string& shown, int error) {
  throw SetupError("Cannot write " + shown + ": " + std::strerror(error));
}

// Where the bytes go: a symlink is written through, so the link stays.
std::string Target(const std::string& path) {
  struct stat st;
  char real[PATH_MAX];
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && realpath(path.c_str(), real))
    return real;
  return path;
}

mode_t ModeFor(const std::string& target, struct stat& st, bool& existed) {
  existed = stat(target.c_str(), &st) == 0;
  if (existed) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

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

// The temporary file's content, permissions and flush; false with errno set.
bool FillTemporary(int fd, std::string_view content, mode_t mode, const struct stat* owner) {
  if (!WriteAll(fd, content)) return false;
  if (fchmod(fd, mode) != 0) return false;
  if (owner) (void)fchown(fd, owner->st_uid, owner->st_gid);
  return fsync(fd) == 0;
}

void SyncDirectory(const std::string& target) {
  auto slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

}  // namespace

std::string NameOnDisk(const std::string& dir, const std::string& name) {
  if (Exists(Join(dir, name))) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return name;
  std::string found = name;
  const std::string want = Lower(name);
  while (dirent* e = readdir(d)) {
    struct stat st;
    if (Lower(e->d_name) != want) continue;
    if (stat(Join(dir, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

void ReplaceFile(const std::string& dir, const std::string& name, std::string_view content) {
  const std::string shown = Join(dir, name);
  const std::string target = Target(shown);
  struct stat st;
  bool existed = false;
  mode_t mode = ModeFor(target, st, existed);

  std::string pattern = target + ".XXXXXX";
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  int fd = mkstemp(temp.data());
  if (fd < 0) Fail(shown, errno);
  if (!FillTemporary(fd, content, mode, existed ? &st : nullptr)) {
    int error = errno;
    close(fd);
    unlink(temp.data());
    Fail(shown, error);
  }
  if (close(fd) != 0 || rename(temp.data(), target.c_str()) != 0) {
    int error = errno;
    unlink(temp.data());
    Fail(shown, error);
  }
  SyncDirectory(target);
}

}  // namespace ws41cfg
