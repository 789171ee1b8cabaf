// Preloaded into the door by the stress tests: before each file is renamed
// into place, a copy of it is kept in $WS41_JOURNAL, so that the test sees
// every screen and store each save wrote, not only the last. A copy, not a
// hard link: the door refuses to replace a file that has other links. With
// $WS41_FAIL_DIRECTORY_FSYNC set, an fsync of a directory fails as a disk
// error would.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

void Copy(const char* from, const std::string& to) {
  int in = open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  char buffer[65536];
  for (ssize_t n; out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0;)
    if (write(out, buffer, static_cast<size_t>(n)) != n) break;
  if (out >= 0) close(out);
  close(in);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  static std::atomic<int> count{0};
  const char* base = strrchr(to, '/');
  base = base ? base + 1 : to;
  if (const char* journal = getenv("WS41_JOURNAL"))
    Copy(from, std::string(journal) + "/" + base + "." + std::to_string(getpid()) + "." +
                   std::to_string(++count));
  // Each rename of a save takes $WS41_SLOW_RENAME_MS longer, so that a test
  // can reach the door in the middle of a save; the console's socket, put in
  // place by a rename once it listens, is left at its own speed.
  const std::size_t length = strlen(base);
  const bool socket = length > 5 && strcmp(base + length - 5, ".sock") == 0;
  if (const char* slow = getenv("WS41_SLOW_RENAME_MS"); slow && !socket)
    usleep(static_cast<useconds_t>(atoi(slow)) * 1000);
  // A rename onto the file $WS41_FAIL_RENAME names fails, as a disk error
  // would after the files before it were put in place.
  if (const char* fail = getenv("WS41_FAIL_RENAME"); fail && strcmp(fail, base) == 0) {
    errno = EIO;
    return -1;
  }
  return real(from, to);
}

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat st;
  if (getenv("WS41_FAIL_DIRECTORY_FSYNC") && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
