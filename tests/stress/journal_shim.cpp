// Preloaded into the door by the many-node test: before each file is renamed
// into place, a hard link to it is kept in $WS41_JOURNAL, so that the test
// sees every screen and store each save wrote, not only the last.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static Rename real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  static std::atomic<int> count{0};
  if (const char* journal = getenv("WS41_JOURNAL")) {
    const char* base = strrchr(to, '/');
    base = base ? base + 1 : to;
    std::string name = std::string(journal) + "/" + base + "." + std::to_string(getpid()) + "." +
                       std::to_string(++count);
    (void)link(from, name.c_str());
  }
  return real(from, to);
}
