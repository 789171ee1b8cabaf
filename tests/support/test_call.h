#pragma once
// A call over fake devices, set up as the door's start-up leaves it: the
// local screen initialised with its window on rows 1-23, the caller's
// terminal mode set and, for a remote call, a connection that records what
// it was sent.
#include <initializer_list>
#include <memory>
#include <string>

#include "kit/screen/emulator.h"
#include "kit/testing/fakes.h"
#include "kit/terminal/session.h"

namespace doorkit::testing {

inline constexpr Graphics kPlain = Graphics::Plain, kAnsi = Graphics::Ansi, kAvatar = Graphics::Avatar;

struct TestCall {
  explicit TestCall(Graphics mode, bool connected = true) {
    InitLocalScreen(s);
    SetDoorWindow(s);
    s.info.GraphicsMode = mode;
    if (connected) {
      auto p = std::make_unique<FakeSerialPort>();
      port = p.get();
      s.port = std::move(p);
    }
  }
  const std::string& Sent() const { return port->Sent(); }

  FakePlatform fake;
  Session s{fake.pc};
  FakeSerialPort* port = nullptr;
};

// Raw bytes written as numbers, for AVATAR codes.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// The characters of one row of the PC screen.
inline std::string RowText(const PcScreen& screen, int row) {
  std::string out;
  for (int col = 1; col <= kScreenCols; ++col) out += static_cast<char>(CellChar(screen.At(row, col)));
  return out;
}

}  // namespace doorkit::testing
