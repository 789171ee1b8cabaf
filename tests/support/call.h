#pragma once
// A call over fake devices, and a temporary directory that goes with it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kit/testing/fakes.h"
#include "support/temp_dir.h"
#include "kit/terminal/session.h"

namespace doorkit::testing {

struct Call {
  FakePlatform fake;
  Session s{fake.pc};

  // Gives the call a connected caller in the given mode. The fake port is
  // the platform's, not the session's: it outlives the door's handle, so a
  // test still reads what happened to it after the exit closed the port.
  FakeSerialPort& Connect(Graphics graphicsMode) {
    s.info.GraphicsMode = graphicsMode;
    std::string error;
    s.port = fake.connections.Open(ConnectionRequest{}, error);
    return *fake.connections.port;
  }
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= kScreenCols; ++col) text += static_cast<char>(CellChar(fake.video.At(row, col)));
    return text;
  }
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
