#pragma once
// A call over fake devices, and a temporary directory that goes with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kit/platform/fakes.h"
#include "kit/terminal/session.h"

namespace doorkit::testing {

struct Call {
  FakePlatform fake;
  Session s{fake.pc};

  // Gives the call a connected caller in the given mode.
  FakeSerialPort& Connect(Graphics graphicsMode) {
    s.info.GraphicsMode = graphicsMode;
    auto port = std::make_unique<FakeSerialPort>();
    FakeSerialPort& ref = *port;
    s.port = std::move(port);
    return ref;
  }
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= kScreenCols; ++col) text += static_cast<char>(CellChar(fake.screen.At(row, col)));
    return text;
  }
};

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/ws41-test-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path path_;
};

// Runs f, which must end the program, and gives the exit it ended with.
inline ProgramEnded EndOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ProgramEnded& e) {
    return e;
  }
  ADD_FAILURE() << "the program did not end";
  return ProgramEnded{-1, {}};
}

}  // namespace doorkit::testing
