#pragma once
// A call over fake devices, and a temporary directory that goes with it.
// Call(mode) is a call as the door's start-up leaves it: the local screen
// initialised with the door's window, the caller's terminal mode set and,
// for a remote call, a connection that records what it was sent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>

#include "kit/screen/emulator.h"
#include "kit/terminal/session.h"
#include "kit/testing/fakes.h"
#include "support/temp_dir.h"

namespace doorkit::testing {

inline constexpr Graphics kPlain = Graphics::Plain, kAnsi = Graphics::Ansi,
                          kAvatar = Graphics::Avatar;

struct Call {
  Call() = default;
  explicit Call(Graphics mode, bool connected = true) {
    InitLocalScreen(s);
    SetDoorWindow(s);
    s.info.GraphicsMode = mode;
    if (connected) Connect(mode);
  }

  // Gives the call a connected caller in the given mode. The fake port is
  // the platform's, not the session's: it outlives the door's handle, so a
  // test still reads what happened to it after the exit closed the port.
  FakeSerialPort& Connect(Graphics graphicsMode) {
    s.info.GraphicsMode = graphicsMode;
    std::string error;
    s.port = fake.connections.Open(ConnectionRequest{}, error);
    port = fake.connections.port;
    return *port;
  }
  const std::string& Sent() const { return port->Sent(); }
  std::string Row(int row) const {
    std::string text;
    for (int col = 1; col <= kScreenCols; ++col)
      text += static_cast<char>(CellChar(fake.video.At(row, col)));
    return text;
  }

  FakePlatform fake;
  Session s{fake.pc};
  FakeSerialPort* port = nullptr;  // the connected caller's, once connected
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

// Raw bytes written as numbers, for AVATAR codes.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// The characters of one row of the PC screen.
inline std::string RowText(const PcScreen& screen, int row) {
  std::string out;
  for (int col = 1; col <= kScreenCols; ++col)
    out += static_cast<char>(CellChar(screen.At(row, col)));
  return out;
}

}  // namespace doorkit::testing
