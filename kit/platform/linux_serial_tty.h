#pragma once
// A terminal taken over for a call: its modes as found, kept to be put back.
// Only the platform's own sources include this (it brings in termios).
#include <termios.h>

namespace doorkit {

class TtyGuard {
 public:
  TtyGuard() = default;
  TtyGuard(const TtyGuard&) = delete;
  TtyGuard& operator=(const TtyGuard&) = delete;
  ~TtyGuard() { Restore(); }

  // Puts the terminal on fd in raw 8-bit mode with the flow control the
  // handshake asks for (1 XON/XOFF, 2 CTS/RTS, 3 both); CTS/RTS only where
  // the line has modem wires. The speed is left as found. False, with errno
  // set, when fd is no terminal or refuses the modes.
  bool Enter(int fd, int handshake, bool hardwareLines);
  // The modes as found; nothing once done or when Enter failed.
  void Restore();
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  termios saved_{};
};

}  // namespace doorkit
