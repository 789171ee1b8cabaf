#include "kit/platform/linux_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/platform/linux_serial_tty.h"
#include "kit/platform/signals.h"

namespace doorkit {

namespace {
constexpr std::uint8_t kXon = 17, kXoff = 19;
constexpr int kXonXoff = 1;
// What the port holds for the door before it drops the caller's bytes, as a
// UART kit's receive buffer overflows.
constexpr std::size_t kInputLimit = 64 * 1024;
// What the telnet answers owed to a caller who does not read may come to.
constexpr std::size_t kRepliesLimit = 64 * 1024;
constexpr std::size_t kReadChunk = 4096;
constexpr int kReadsPerFill = 16;
// How often a wait for the line looks at DCD again: a carrier drop on a line
// with CLOCAL set wakes no poll.
constexpr int kLineWaitMs = 250;

// The one-line reason of a failed open: the connection's name and errno's text.
bool Fail(std::string& error, const std::string& name) {
  error = name + ": " + std::strerror(errno);
  return false;
}

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool HasModemLines(int fd) {
  int bits = 0;
  return ioctl(fd, TIOCMGET, &bits) == 0;
}

// Standard input and output are often two descriptors of one pty.
bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SetNonBlocking(int fd, int flags) { return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0; }

// A descriptor that always polls readable: one byte in a pipe whose writer
// is gone.
int AlwaysReady() {
  int p[2];
  if (pipe2(p, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  char b = 1;
  (void)!write(p[1], &b, 1);
  close(p[1]);
  return p[0];
}

bool Gone(short revents) { return (revents & (POLLERR | POLLHUP | POLLNVAL)) != 0; }
}  // namespace

LinuxSerialPort::LinuxSerialPort(const LinkSetup& setup) : setup_(setup) {}

LinuxSerialPort::~LinuxSerialPort() { Close(); }

std::unique_ptr<LinuxSerialPort> LinuxSerialPort::Attach(const LinkSetup& setup, std::string& error) {
  std::unique_ptr<LinuxSerialPort> port(new LinuxSerialPort(setup));
  if (!port->TakeOver(error)) return nullptr;  // the destructor puts back what was taken
  return port;
}

bool LinuxSerialPort::TakeOver(std::string& error) {
  const int in = setup_.readFd, out = setup_.writeFd;
  readFlags_ = fcntl(in, F_GETFL);
  if (readFlags_ < 0) return Fail(error, setup_.name);
  if (out != in) {
    writeFlags_ = fcntl(out, F_GETFL);
    if (writeFlags_ < 0) return Fail(error, setup_.writeName);
  }
  if (isatty(in)) {
    modemLines_ = HasModemLines(in);
    tty_ = std::make_unique<TtyGuard>();
    if (!tty_->Enter(in, setup_.handshake, modemLines_)) return Fail(error, setup_.name);
  }
  softwareFlow_ = (setup_.handshake & kXonXoff) != 0 && !tty_;
  socket_ = IsSocket(out);
  oneFile_ = out == in || SameFile(in, out);
  if (!SetNonBlocking(in, readFlags_)) return Fail(error, setup_.name);
  if (out != in && !SetNonBlocking(out, writeFlags_)) return Fail(error, setup_.writeName);
  readyFd_ = AlwaysReady();
  if (setup_.telnet) {
    out_ = codec_.Offers();
    FlushReplies();
  }
  return true;
}

void LinuxSerialPort::Close() {
  if (closed_) return;
  closed_ = true;
  if (tty_) tty_->Restore();
  if (readFlags_ >= 0) fcntl(setup_.readFd, F_SETFL, readFlags_);
  if (writeFlags_ >= 0) fcntl(setup_.writeFd, F_SETFL, writeFlags_);
  if (setup_.ownsFd) close(setup_.readFd);
  if (readyFd_ >= 0) close(readyFd_);
  readyFd_ = -1;
  in_.clear();
  out_.clear();
  inPos_ = outPos_ = 0;
}

void LinuxSerialPort::FlushInput() {
  if (closed_) return;
  if (tty_) {
    tcflush(setup_.readFd, TCIFLUSH);
  } else {
    Fill();  // through the decoder, so telnet and XON/XOFF keep their state
  }
  in_.clear();
  inPos_ = 0;
  FlushReplies();
}

bool LinuxSerialPort::BytesWaiting() {
  if (closed_) return false;
  if (!Buffered()) {
    Fill();
    FlushReplies();
  }
  return Buffered();
}

std::uint8_t LinuxSerialPort::ReadByte() {
  if (!BytesWaiting()) return 0;
  auto b = static_cast<std::uint8_t>(in_[inPos_++]);
  if (inPos_ == in_.size()) {
    in_.clear();
    inPos_ = 0;
  }
  return b;
}

void LinuxSerialPort::SendString(std::string_view bytes) {
  if (closed_ || bytes.empty()) return;
  if (setup_.telnet) {
    TelnetCodec::Encode(bytes, out_);
  } else {
    out_.append(bytes);
  }
  Drain();
}

bool LinuxSerialPort::CarrierLost() {
  if (closed_) return false;
  if (TerminateRequested()) return true;
  // Reading what waits is how a stream shows its end: the kernel reports end
  // of file only behind the data before it.
  Fill();
  FlushReplies();
  CheckWriteSide();
  // A hang-up signal ends the stream here: what came before it has been read.
  if (HangUpRequested()) broken_ = true;
  // After a drop of DCD a modem sends its own result text, which no caller
  // typed: the line ends at once.
  if (modemLines_ && !Dcd()) return true;
  // The keys that came before the end are still the caller's.
  return broken_ && !Buffered();
}

void LinuxSerialPort::SetDtr(bool raised) {
  if (closed_) return;
  if (modemLines_) {
    int bit = TIOCM_DTR;
    ioctl(setup_.readFd, raised ? TIOCMBIS : TIOCMBIC, &bit);
    return;
  }
  // A socket's hang-up: the caller is gone for the BBS too, as after a
  // modem's.
  if (!raised && socket_) {
    shutdown(setup_.writeFd, SHUT_RDWR);
    broken_ = true;
  }
}

int LinuxSerialPort::WaitDescriptor() const {
  if (closed_) return -1;
  bool ready = Buffered() || broken_ || StopRequested();
  return ready && readyFd_ >= 0 ? readyFd_ : setup_.readFd;
}

void LinuxSerialPort::Fill() {
  if (closed_ || broken_) return;
  char buf[kReadChunk];
  for (int reads = 0; reads < kReadsPerFill; ++reads) {
    ssize_t n = read(setup_.readFd, buf, sizeof buf);
    // On to "nothing yet": an end of file behind the data is seen at once.
    if (n > 0) {
      Take(std::string_view(buf, static_cast<std::size_t>(n)));
      if (broken_) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of file, or an error other than "nothing yet" (EIO once a pty's
    // other side is closed, ECONNRESET): the carrier is gone.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) broken_ = true;
    return;
  }
}

void LinuxSerialPort::Take(std::string_view bytes) {
  if (!setup_.telnet) return Accept(bytes);
  if (outPos_ >= out_.size()) repliesOwed_ = 0;  // all answers so far have left
  const std::size_t before = out_.size();
  decoded_.clear();
  codec_.Decode(bytes, decoded_, out_);
  repliesOwed_ += out_.size() - before;
  // Of what waits to go out, the answers are at most what was added since
  // the line last took everything. A caller who keeps asking and never reads
  // would make them grow without end: past the bound it counts as gone.
  if (std::min(repliesOwed_, out_.size() - outPos_) > kRepliesLimit) broken_ = true;
  Accept(decoded_);
}

void LinuxSerialPort::Accept(std::string_view data) {
  // Keys already taken go before more are kept: under a steady flood the
  // buffer never runs empty, and would otherwise grow without end.
  if (inPos_ > 0 && inPos_ >= in_.size() / 2) {
    in_.erase(0, inPos_);
    inPos_ = 0;
  }
  for (char c : data) {
    auto b = static_cast<std::uint8_t>(c);
    if (softwareFlow_ && (b == kXon || b == kXoff)) {
      paused_ = b == kXoff;
      continue;
    }
    if (in_.size() - inPos_ < kInputLimit) in_ += c;
  }
}

// Sends what out_ holds: waits while the caller's side does not take it (a
// full kernel buffer, XOFF), and gives up when the connection is gone, when
// the carrier watch sees the carrier down, or when a stop signal ends a wait.
void LinuxSerialPort::Drain() {
  while (outPos_ < out_.size()) {
    // An XOFF may be waiting unread: a UART kit would have seen it already.
    if (softwareFlow_) Fill();
    if (GiveUp()) break;
    if (!paused_ && WriteSome()) continue;
    if (StopRequested()) break;
    AwaitLine();
  }
  out_.clear();
  outPos_ = 0;
}

bool LinuxSerialPort::GiveUp() {
  if (closed_ || broken_) return true;
  return watch_ && (StopRequested() || (modemLines_ && !Dcd()));
}

// One write of all that waits; false when the kernel took nothing for now.
bool LinuxSerialPort::WriteSome() {
  const char* p = out_.data() + outPos_;
  std::size_t n = out_.size() - outPos_;
  ssize_t r = socket_ ? send(setup_.writeFd, p, n, MSG_NOSIGNAL) : write(setup_.writeFd, p, n);
  if (r > 0) {
    outPos_ += static_cast<std::size_t>(r);
    return true;
  }
  if (r == 0 || errno == EAGAIN || errno == EWOULDBLOCK) return false;
  if (errno != EINTR) broken_ = true;  // EPIPE, ECONNRESET, EIO
  return true;
}

// Waits until the line may take more, input arrives (XON, a telnet request,
// a hang-up), a stop signal comes, or it is time to look at DCD again.
void LinuxSerialPort::AwaitLine() {
  pollfd fds[3] = {};
  nfds_t n = 0;
  const int in = setup_.readFd, out = setup_.writeFd;
  fds[n++] = {in, POLLIN, 0};
  if (out != in) fds[n++] = {out, 0, 0};
  if (!paused_) fds[n - 1].events |= POLLOUT;
  if (StopDescriptor() >= 0) fds[n++] = {StopDescriptor(), POLLIN, 0};
  if (poll(fds, n, kLineWaitMs) <= 0) return;
  if (fds[0].revents != 0) Fill();
  if (out != in && Gone(fds[1].revents)) broken_ = true;
}

// Telnet answers go out when the kernel takes them at once; what is left
// leaves ahead of the next text.
void LinuxSerialPort::FlushReplies() {
  if (outPos_ >= out_.size() || closed_ || broken_) return;
  WriteSome();
  if (outPos_ == out_.size()) {
    out_.clear();
    outPos_ = 0;
  }
}

// A pipe's reader gone shows only on the write side.
void LinuxSerialPort::CheckWriteSide() {
  if (broken_ || oneFile_) return;
  pollfd p{setup_.writeFd, 0, 0};
  if (poll(&p, 1, 0) == 1 && Gone(p.revents)) broken_ = true;
}

bool LinuxSerialPort::Dcd() {
  int bits = 0;
  if (ioctl(setup_.readFd, TIOCMGET, &bits) != 0) return true;  // cannot tell: up
  return (bits & TIOCM_CD) != 0;
}

}  // namespace doorkit
