#pragma once
// A built program run to its end in a directory of its own, standard input
// from a file, standard output and error kept.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace ws41::programs {

namespace fs = std::filesystem;

inline std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Ran {
  int code = -1;  // the exit code, or -1 when the program did not exit
  std::string out, err;
};

// A scratch directory: work/ (empty) for the program to run in, and the
// program's input and output files beside it.
class Scratch {
 public:
  Scratch() { fs::create_directory(work()); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  fs::path root() const { return root_; }
  fs::path work() const { return root_ / "work"; }
  bool WorkIsEmpty() const { return fs::is_empty(work()); }

  // Runs program with args in work/; stdin is the text given, extra holds
  // NAME=value entries added to the environment.
  Ran Run(const std::string& program, const std::vector<std::string>& args,
          const std::string& input = "", const std::vector<std::string>& extra = {}) const {
    std::ofstream(root_ / "in", std::ios::binary) << input;
    pid_t child = fork();
    if (child == 0) {
      if (chdir(work().c_str()) != 0) _exit(126);
      int in = open((root_ / "in").c_str(), O_RDONLY);
      int out = open((root_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open((root_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<std::string> words{program};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      std::vector<std::string> env = extra;
      for (auto& e : env) putenv(e.data());
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(root_ / "out"),
            Slurp(root_ / "err")};
  }

 private:
  doorkit::testing::TempDir temp_{"ws41-programs"};
  fs::path root_ = temp_.path();
};

}  // namespace ws41::programs
