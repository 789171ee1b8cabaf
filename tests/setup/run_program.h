#pragma once
// Runs the built ws41cfg as a real process in a fresh temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace ws41cfg {

namespace fs = std::filesystem;

inline const std::string kProgram = WS41_BINARY_DIR "/setup/ws41cfg";

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

struct Result {
  int code;
  std::string out, err;
};

// root holds the answers and the program's output; the program runs in
// root/work, which starts empty.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp = std::make_unique<doorkit::testing::TempDir>("ws41cfg-test");
    root = temp->path();
    dir = root / "work";
    fs::create_directory(dir);
  }
  void TearDown() override { temp.reset(); }

  // fileSizeLimit: the most bytes the program may write into any file, as a
  // full disk would allow. Its output goes through pipes, which the limit
  // does not touch; it is small enough to wait in them until the end.
  Result Run(const std::string& answers, long fileSizeLimit = -1) {
    WriteFile(root / "in", answers);
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {-1, "", "pipe failed"};
    pid_t child = fork();
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      int in = open((root / "in").c_str(), O_RDONLY);
      dup2(in, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
      if (fileSizeLimit >= 0) {
        rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    int status = 0;
    waitpid(child, &status, 0);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Drain(out[0]), Drain(err[0])};
    return r;
  }

  static std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(fd);
    return text;
  }

  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }

  std::unique_ptr<doorkit::testing::TempDir> temp;
  fs::path root, dir;
  bool asNobody = false;  // root would write into a read-only directory
};

}  // namespace ws41cfg
