#include "kit/platform/linux_serial_tty.h"

namespace doorkit {

namespace {
constexpr int kXonXoff = 1, kCtsRts = 2;

termios RawMode(termios t, int handshake, bool hardwareLines) {
  cfmakeraw(&t);  // also sets 8 data bits without parity
  t.c_cflag |= CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (handshake & kXonXoff) {
    // The kernel takes the caller's XON and XOFF out of the input and holds
    // the door's output between them.
    t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = 17;
    t.c_cc[VSTOP] = 19;
  }
  if (hardwareLines) {
    if (handshake & kCtsRts) {
      t.c_cflag |= CRTSCTS;
    } else {
      t.c_cflag &= ~CRTSCTS;
    }
  }
  return t;
}
}  // namespace

bool TtyGuard::Enter(int fd, int handshake, bool hardwareLines) {
  termios found{};
  if (tcgetattr(fd, &found) != 0) return false;
  termios raw = RawMode(found, handshake, hardwareLines);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return false;
  fd_ = fd;
  saved_ = found;
  return true;
}

void TtyGuard::Restore() {
  if (fd_ < 0) return;
  // At once rather than after a drain: a line held by XOFF would never drain.
  tcsetattr(fd_, TCSANOW, &saved_);
  fd_ = -1;
}

}  // namespace doorkit
