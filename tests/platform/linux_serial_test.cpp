#include "kit/platform/linux_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace doorkit {
namespace {

using namespace std::string_literals;

// Bounds on waits for something that should come at once: long enough never
// to fail on a loaded machine; the tests measure no speed.
constexpr int kArrivalMs = 5000;
constexpr int kQuietMs = 200;

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// What the caller's side receives: up to want bytes, or less when nothing
// more comes within the bound.
std::string Receive(int fd, std::size_t want, int boundMs = kArrivalMs) {
  std::string got;
  while (got.size() < want) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, boundMs) <= 0) break;
    char buf[65536];
    ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

bool QuietFor(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 0;
}

// What the door reads: waits on the port's descriptor as the platform does.
std::string ReadPort(SerialPort& port, std::size_t want) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kArrivalMs);
  while (got.size() < want && std::chrono::steady_clock::now() < end) {
    while (got.size() < want && port.BytesWaiting()) got += static_cast<char>(port.ReadByte());
    pollfd p{port.WaitDescriptor(), POLLIN, 0};
    if (got.size() < want) poll(&p, 1, 10);
  }
  return got;
}

// What the door's wait does with output that waits: sends what the line
// takes, and waits for room (or the caller's XON) until all is gone or the
// bound passes. True when nothing is left waiting.
bool SendAll(SerialPort& port, int boundMs = kArrivalMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  for (;;) {
    port.Flush();
    if (port.PendingOutput() == 0) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    const SerialPort::OutputWait out = port.OutputReady();
    pollfd p{out.fd, static_cast<short>(out.write ? POLLOUT : POLLIN), 0};
    poll(&p, 1, 10);
  }
}

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    slave_ = ptsname(master_);
    // Held open so that the line keeps its modes while the port opens and
    // closes it.
    hold_ = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Pty() {
    CloseMaster();
    close(hold_);
  }
  int Master() const { return master_; }
  int Slave() const { return hold_; }
  const std::string& SlavePath() const { return slave_; }
  termios Modes() const {
    termios t{};
    tcgetattr(hold_, &t);
    return t;
  }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1, hold_ = -1;
  std::string slave_;
};

void ExpectSameModes(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_TRUE(std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)));
}

std::unique_ptr<SerialPort> Open(ConnectionRequest request) {
  std::string error;
  auto port = LinuxConnections().Open(request, error);
  EXPECT_TRUE(port) << error;
  return port;
}

std::string OpenFails(ConnectionRequest request) {
  std::string error;
  EXPECT_EQ(LinuxConnections().Open(request, error), nullptr);
  return error;
}

// The pty's slave as serial port 7.
std::unique_ptr<SerialPort> OpenCom(const Pty& pty, int handshake = 3) {
  setenv("WS41_COM7", pty.SlavePath().c_str(), 1);
  ConnectionRequest request;
  request.port = 7;
  request.handshake = handshake;
  return Open(request);
}

struct SocketLink {
  SocketLink() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0); }
  ~SocketLink() {
    CloseCaller();
    close(fds[1]);
  }
  int Caller() const { return fds[0]; }
  int Door() const { return fds[1]; }
  void CloseCaller() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  std::unique_ptr<SerialPort> OpenPort(bool telnet = false, int handshake = 3) const {
    ConnectionRequest request;
    request.descriptor = fds[1];
    request.telnet = telnet;
    request.handshake = handshake;
    return Open(request);
  }
  int fds[2] = {-1, -1};
};

// ---- a serial device (here the slave of a pty) ----

TEST(SerialDevice, RunsTheLineRawAndPutsItBackAtClose) {
  Pty pty;
  termios before = pty.Modes();
  ASSERT_TRUE(before.c_lflag & ICANON);
  auto port = OpenCom(pty);
  termios during = pty.Modes();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | INLCR | ISTRIP), 0u);
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));
  port->Close();
  ExpectSameModes(pty.Modes(), before);
}

TEST(SerialDevice, DestructionPutsTheLineBackToo) {
  Pty pty;
  termios before = pty.Modes();
  OpenCom(pty).reset();
  ExpectSameModes(pty.Modes(), before);
}

TEST(SerialDevice, HandshakeChoosesXonXoff) {
  struct Case {
    int handshake;
    bool xonXoff;
  };
  for (Case c : {Case{1, true}, Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(c.handshake);
    Pty pty;
    auto port = OpenCom(pty, c.handshake);
    termios t = pty.Modes();
    EXPECT_EQ((t.c_iflag & (IXON | IXOFF)) == (IXON | IXOFF), c.xonXoff);
    // Without XON/XOFF the two bytes are data like any other.
    WriteAll(pty.Master(), "\x11\x13.");
    std::string expected = c.xonXoff ? "." : "\x11\x13.";
    EXPECT_EQ(ReadPort(*port, expected.size()), expected);
  }
}

TEST(SerialDevice, CarriesEveryByteUnchanged) {
  Pty pty;
  auto port = OpenCom(pty);
  const std::string bytes = "a\r\n\x03\x1a\x7f\xff\0z"s;  // ^C and ^Z are data, not signals
  WriteAll(pty.Master(), bytes);
  EXPECT_EQ(ReadPort(*port, bytes.size()), bytes);
  port->SendString(bytes);
  EXPECT_TRUE(QuietFor(pty.Master(), kQuietMs)) << "the text waits for the door's wait";
  port->Flush();
  EXPECT_EQ(Receive(pty.Master(), bytes.size()), bytes);  // no LF to CR LF
}

TEST(SerialDevice, AClosedMasterIsALostCarrier) {
  Pty pty;
  auto port = OpenCom(pty);
  EXPECT_FALSE(port->CarrierLost());
  pty.CloseMaster();
  EXPECT_TRUE(port->CarrierLost());
  EXPECT_TRUE(QuietFor(port->WaitDescriptor(), 0) == false);  // a wait ends at once
  port->CarrierWatch(true);
  port->SendString("gone");  // returns
  EXPECT_TRUE(port->CarrierLost());
}

TEST(SerialDevice, ABadDeviceFailsTheOpenWithItsName) {
  struct Case {
    const char* device;
    std::string reason;
  };
  const Case cases[] = {
      {"/nonexistent/ttyUSB0", "/nonexistent/ttyUSB0: No such file or directory"},
      {"/dev/null", "/dev/null: Inappropriate ioctl for device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    setenv("WS41_COM7", c.device, 1);
    ConnectionRequest request;
    request.port = 7;
    EXPECT_EQ(OpenFails(request), c.reason);
  }
  // Without the variable, port n is /dev/ttyS<n-1> (here one no machine has).
  ConnectionRequest request;
  request.port = 200;
  std::string reason = OpenFails(request);
  EXPECT_EQ(reason.rfind("/dev/ttyS199: ", 0), 0u) << reason;
}

// ---- a descriptor the BBS left open ----

TEST(InheritedDescriptor, WithoutTelnetPassesEveryByte) {
  SocketLink link;
  auto port = link.OpenPort(false, 2);  // no XON/XOFF: 17 and 19 are data too
  const std::string bytes = "\xff\xfd\x18\r\0\r\n\x11\x13\xff\xff"s;
  EXPECT_TRUE(QuietFor(link.Caller(), 0));  // no offers without telnet
  WriteAll(link.Caller(), bytes);
  EXPECT_EQ(ReadPort(*port, bytes.size()), bytes);
  port->SendString(bytes);
  port->Flush();
  EXPECT_EQ(Receive(link.Caller(), bytes.size()), bytes);
}

TEST(InheritedDescriptor, IsLeftOpenAndAsFoundAtClose) {
  SocketLink link;
  int flags = fcntl(link.Door(), F_GETFL);
  auto port = link.OpenPort();
  EXPECT_NE(fcntl(link.Door(), F_GETFL) & O_NONBLOCK, 0);
  port->Close();
  EXPECT_EQ(fcntl(link.Door(), F_GETFL), flags);
  WriteAll(link.Door(), "still open");
  EXPECT_EQ(Receive(link.Caller(), 10), "still open");
}

TEST(InheritedDescriptor, ANotOpenDescriptorFailsTheOpen) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  close(p[1]);
  ConnectionRequest request;
  request.descriptor = p[0];
  EXPECT_EQ(OpenFails(request), "descriptor " + std::to_string(p[0]) + ": Bad file descriptor");
}

// The caller's last keys and the end of the line come together: the keys
// are read first, and only then is the carrier lost.
void ExpectLastKeysBeforeTheEnd(SerialPort& port, const std::function<void()>& hangUp) {
  hangUp();
  EXPECT_FALSE(port.CarrierLost()) << "keys still wait";
  EXPECT_EQ(ReadPort(port, 4), "bye\r");
  EXPECT_TRUE(port.CarrierLost());
  EXPECT_FALSE(QuietFor(port.WaitDescriptor(), 0));  // a wait ends at once
  port.SendString("x");                              // an error, not a SIGPIPE death
  EXPECT_TRUE(port.CarrierLost());
}

TEST(EndOfStream, TheKeysBeforeAHangUpAreReadFirst) {
  {
    SCOPED_TRACE("socket");
    SocketLink link;
    auto port = link.OpenPort();
    EXPECT_FALSE(port->CarrierLost());
    ExpectLastKeysBeforeTheEnd(*port, [&] {
      WriteAll(link.Caller(), "bye\r");
      link.CloseCaller();
    });
  }
  {
    SCOPED_TRACE("pty");
    Pty pty;
    auto port = OpenCom(pty);
    EXPECT_FALSE(port->CarrierLost());
    ExpectLastKeysBeforeTheEnd(*port, [&] {
      WriteAll(pty.Master(), "bye\r");
      // The kernel drops what the door has not read when a pty hangs up, so
      // the hang-up comes once the port holds all four.
      int queued = 1;
      for (int waited = 0; waited < kArrivalMs; waited += 5) {
        EXPECT_FALSE(port->CarrierLost());  // a look reads what has come
        ioctl(pty.Slave(), FIONREAD, &queued);
        if (queued == 0 && port->BytesWaiting()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      pty.CloseMaster();
    });
  }
}

// A write that fails (a caller who stopped taking bytes for good) is a lost
// carrier, and what waited is dropped: the flush returns. Run in a child, so
// that a flush that never returned fails the test rather than hangs it.
TEST(InheritedDescriptor, AFailedWriteIsALostCarrierAndEndsTheFlush) {
  SocketLink link;
  ASSERT_EQ(shutdown(link.Caller(), SHUT_RD), 0);  // the door's sends now fail
  const pid_t child = fork();
  if (child == 0) {
    auto port = link.OpenPort();
    port->SendString("lost");
    port->Flush();
    _exit(port->CarrierLost() && port->PendingOutput() == 0 ? 0 : 2);
  }
  int status = -1;
  for (int waited = 0; waited < kArrivalMs && waitpid(child, &status, WNOHANG) != child;
       waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!WIFEXITED(status)) kill(child, SIGKILL), waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the flush did not end";
}

TEST(InheritedDescriptor, DroppingDtrHangsUpASocket) {
  SocketLink link;
  auto port = link.OpenPort();
  port->SetDtr(false);
  EXPECT_TRUE(port->CarrierLost());
  EXPECT_EQ(Receive(link.Caller(), 1), "");  // end of file for the caller
}

// Output waits in the port, whole and in order, for a caller who does not
// read for a while; SendString itself never waits for him.
TEST(InheritedDescriptor, ACallerWhoStopsReadingGetsEverythingWhenHeReads) {
  SocketLink link;
  auto port = link.OpenPort();
  std::string text(4 << 20, 'x');
  for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
  std::string got;
  std::thread caller([&] {
    QuietFor(link.Caller(), kQuietMs);  // not reading for a while
    got = Receive(link.Caller(), text.size());
  });
  port->CarrierWatch(true);
  port->SendString(text);
  EXPECT_GT(port->PendingOutput(), 0u) << "more than the kernel holds";
  EXPECT_TRUE(SendAll(*port));
  caller.join();
  EXPECT_TRUE(got == text);
}

TEST(InheritedDescriptor, TextsBetweenFlushesLeaveInOneWrite) {
  SocketLink link;
  auto port = link.OpenPort();
  for (const char* text : {"one ", "two ", "three"}) port->SendString(text);
  EXPECT_TRUE(QuietFor(link.Caller(), kQuietMs));
  EXPECT_EQ(port->PendingOutput(), 13u);
  port->Flush();
  EXPECT_EQ(port->PendingOutput(), 0u);
  char buffer[64];
  EXPECT_EQ(read(link.Caller(), buffer, sizeof buffer), 13) << "one write, so one read";
  // Past a few kB the port writes without waiting for a flush.
  port->SendString(std::string(5000, 'k'));
  EXPECT_EQ(port->PendingOutput(), 0u);
  EXPECT_EQ(Receive(link.Caller(), 5000), std::string(5000, 'k'));
}

TEST(InheritedDescriptor, WaitDescriptorIsReadyWhileBytesWaitInThePort) {
  SocketLink link;
  auto port = link.OpenPort();
  EXPECT_TRUE(QuietFor(port->WaitDescriptor(), 0));
  WriteAll(link.Caller(), "ab");
  EXPECT_EQ(ReadPort(*port, 1), "a");  // "b" now waits in the port, not the kernel
  EXPECT_FALSE(QuietFor(port->WaitDescriptor(), 0));
  EXPECT_EQ(ReadPort(*port, 1), "b");
  EXPECT_TRUE(QuietFor(port->WaitDescriptor(), 0));
}

TEST(InheritedDescriptor, FlushInputDropsEveryUnreadByte) {
  SocketLink link;
  auto port = link.OpenPort();
  WriteAll(link.Caller(), "old");
  EXPECT_EQ(ReadPort(*port, 1), "o");
  WriteAll(link.Caller(), "er");
  port->FlushInput();
  EXPECT_FALSE(port->BytesWaiting());
  WriteAll(link.Caller(), "new");
  EXPECT_EQ(ReadPort(*port, 3), "new");
}

// ---- XON/XOFF from the caller, on a tty (the kernel) and on a stream ----

void ExpectXoffHoldsOutputUntilXon(SerialPort& port, int caller) {
  // The marker after XOFF shows when the port has taken the XOFF in.
  WriteAll(caller, "\x13m");
  ASSERT_EQ(ReadPort(port, 1), "m");
  port.SendString("held");
  port.Flush();
  EXPECT_TRUE(QuietFor(caller, kQuietMs));
  EXPECT_EQ(port.PendingOutput(), 4u) << "kept, and the door not held";
  ASSERT_GE(port.OutputReady().fd, 0);
  WriteAll(caller, "\x11");
  EXPECT_TRUE(SendAll(port));
  EXPECT_EQ(Receive(caller, 4), "held");
  WriteAll(caller, "n");
  EXPECT_EQ(ReadPort(port, 1), "n");  // XON did not reach the reads either
}

TEST(Flow, XoffHoldsOutputUntilXon) {
  {
    SCOPED_TRACE("tty");
    Pty pty;
    auto port = OpenCom(pty);
    ExpectXoffHoldsOutputUntilXon(*port, pty.Master());
  }
  {
    SCOPED_TRACE("stream");
    SocketLink link;
    auto port = link.OpenPort();
    ExpectXoffHoldsOutputUntilXon(*port, link.Caller());
  }
}

TEST(Flow, ALostCarrierDropsWhatWaitedForXon) {
  SocketLink link;
  auto port = link.OpenPort();
  WriteAll(link.Caller(), "\x13m");
  ASSERT_EQ(ReadPort(*port, 1), "m");
  port->SendString("never");
  port->Flush();
  EXPECT_EQ(port->PendingOutput(), 5u);
  link.CloseCaller();
  EXPECT_TRUE(port->CarrierLost());
  port->Flush();
  EXPECT_EQ(port->PendingOutput(), 0u);
  EXPECT_EQ(port->OutputReady().fd, -1) << "nothing left to wait for";
}

// At the end the door waits for no stuck line: the close gives up on what a
// caller holding XOFF has not taken, at once when the line has been stuck a
// while, and within half a second when it only just stopped.
TEST(Flow, AStuckLineDoesNotHoldTheClose) {
  for (bool longStuck : {true, false}) {
    SCOPED_TRACE(longStuck ? "stuck for a while" : "stuck just now");
    Pty pty;
    auto port = OpenCom(pty);
    WriteAll(pty.Master(), "\x13m");
    ASSERT_EQ(ReadPort(*port, 1), "m");
    port->SendString("held");
    if (longStuck) std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto start = std::chrono::steady_clock::now();
    port->Close();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, longStuck ? 50 : 700);
    WriteAll(pty.Master(), "\x11");
    EXPECT_TRUE(QuietFor(pty.Master(), kQuietMs)) << "given up, not sent late";
  }
}

// A line that takes the output, however slowly, gets all of it at the end.
TEST(Flow, TheCloseSendsWhatWaitsToALineThatMoves) {
  SocketLink link;
  auto port = link.OpenPort();
  const std::string text(1 << 20, 'z');
  port->SendString(text);
  ASSERT_GT(port->PendingOutput(), 0u);
  std::string got;
  std::thread caller([&] { got = Receive(link.Caller(), text.size()); });
  port->Close();
  caller.join();
  EXPECT_EQ(got.size(), text.size());
}

// ---- telnet over a stream ----

constexpr std::size_t kOffers = 15;

TEST(Telnet, OffersAtOpen) {
  SocketLink link;
  auto port = link.OpenPort(true);
  EXPECT_EQ(Receive(link.Caller(), kOffers), TelnetCodec().Offers());
}

TEST(Telnet, DecodesTheCallersBytesAndRefusesOptions) {
  SocketLink link;
  auto port = link.OpenPort(true);
  Receive(link.Caller(), kOffers);
  WriteAll(link.Caller(),
           "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x20\xff\xfd\x1f"
           "a\r\0b\r\nc\xff\xff"s);
  EXPECT_EQ(ReadPort(*port, 6), "a\rb\rc\xff");
  EXPECT_EQ(Receive(link.Caller(), 6), "\xff\xfe\x20\xff\xfc\x1f");
  // The same requests again are not answered again.
  WriteAll(link.Caller(), "\xff\xfb\x20\xff\xfd\x1f.");
  EXPECT_EQ(ReadPort(*port, 1), ".");
  EXPECT_TRUE(QuietFor(link.Caller(), kQuietMs));
}

TEST(Telnet, ASequenceSplitBetweenReadsDecodesTheSame) {
  SocketLink link;
  auto port = link.OpenPort(true);
  Receive(link.Caller(), kOffers);
  const std::pair<std::string, std::string> pieces[] = {
      {"x\r", "x\r"}, {"\0y\xff"s, "y"}, {"\xff\xff", "\xff"}, {"\xfd", ""}, {"\x18z", "z"}};
  for (const auto& [sent, read] : pieces) {
    SCOPED_TRACE(::testing::PrintToString(sent));
    // A unix socket delivers each write whole, so one look reads all of it.
    WriteAll(link.Caller(), sent);
    EXPECT_EQ(ReadPort(*port, read.size()), read);
    EXPECT_FALSE(port->BytesWaiting());
  }
  EXPECT_EQ(Receive(link.Caller(), 3), "\xff\xfc\x18");
}

// The client's answers reach the door through the port, and a key typed
// with them is still a key.
TEST(Telnet, TheClientsTerminalAnswersReachTheDoor) {
  SocketLink link;
  auto port = link.OpenPort(true);
  Receive(link.Caller(), kOffers);
  WriteAll(link.Caller(),
           "\xff\xfb\x18\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x16\xff\xf0\xff\xfd\x2a"
           "x"s);
  EXPECT_EQ(ReadPort(*port, 1), "x");
  EXPECT_EQ(Receive(link.Caller(), 6), "\xff\xfa\x18\x01\xff\xf0") << "the type is asked";
  WriteAll(link.Caller(), "\xff\xfa\x18\x00xterm-256color\xff\xf0\xff\xfa\x2a\x02UTF-8\xff\xf0y"s);
  EXPECT_EQ(ReadPort(*port, 1), "y");
  const CallerTerminal t = port->Terminal();
  EXPECT_EQ(t.type, "xterm-256color");
  EXPECT_EQ(t.cols, 80);
  EXPECT_EQ(t.rows, 22);
  EXPECT_EQ(t.charset, CallerTerminal::Charset::Utf8);
}

TEST(Telnet, DoublesByte255OnOutput) {
  SocketLink link;
  auto port = link.OpenPort(true);
  Receive(link.Caller(), kOffers);
  port->SendString(
      "\xff"
      "a\xff");
  port->Flush();
  EXPECT_EQ(Receive(link.Caller(), 5),
            "\xff\xff"
            "a\xff\xff");
}

// ---- the probe: a process running the port as a door does ----

constexpr const char* kProbe = WS41_BINARY_DIR "/tests/probes/serial_probe";

struct Probe {
  pid_t pid = -1;
  int errors = -1;  // the probe's standard error

  // Runs the probe with stdin and stdout on io; with a controlling terminal
  // when io is a tty, as a BBS gives a door its pty; inherit becomes fd 3.
  Probe(int io, std::vector<std::string> args, int inherit = -1) {
    int err[2];
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    pid = fork();
    if (pid == 0) {
      setsid();
      if (isatty(io)) ioctl(io, TIOCSCTTY, 0);
      dup2(io, 0);
      dup2(io, 1);
      dup2(err[1], 2);
      if (inherit >= 0) dup2(inherit, 3);
      std::vector<char*> argv{const_cast<char*>(kProbe)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kProbe, argv.data());
      _exit(127);
    }
    close(err[1]);
    errors = err[0];
  }
  ~Probe() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    close(errors);
  }
  // The exit code; -1 when the probe is still running after the bound.
  int Wait() {
    for (int waited = 0; waited < kArrivalMs; waited += 5) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  std::string Errors() { return Receive(errors, 4096); }
};

// Echo of a marker: the probe is up and the connection open.
void ExpectEcho(int caller, const std::string& text) {
  WriteAll(caller, text);
  EXPECT_EQ(Receive(caller, text.size()), text);
}

enum class Ending { Hangup, Terminate, CallerGone };

TEST(StandardInputAndOutput, EchoesInRawModeUntilTheCarrierGoes) {
  const std::pair<const char*, Ending> endings[] = {{"SIGHUP", Ending::Hangup},
                                                    {"SIGTERM", Ending::Terminate},
                                                    {"master closed", Ending::CallerGone}};
  for (const auto& [name, ending] : endings) {
    SCOPED_TRACE(name);
    Pty pty;
    termios before = pty.Modes();
    Probe probe(pty.Slave(), {});
    // The line leaves its line mode once the probe has opened the port.
    for (int waited = 0; waited < kArrivalMs && (pty.Modes().c_lflag & ICANON); waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ExpectEcho(pty.Master(), "hello\r");  // once: the line's own echo is off
    termios during = pty.Modes();
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_TRUE(QuietFor(pty.Master(), 0));
    if (ending == Ending::Hangup) kill(probe.pid, SIGHUP);
    if (ending == Ending::Terminate) kill(probe.pid, SIGTERM);
    if (ending == Ending::CallerGone) pty.CloseMaster();
    EXPECT_EQ(probe.Wait(), 0);
    if (ending != Ending::CallerGone) ExpectSameModes(pty.Modes(), before);
  }
}

TEST(StandardInputAndOutput, PipesCarryTheCallToo) {
  int toDoor[2], fromDoor[2];
  ASSERT_EQ(pipe2(toDoor, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(fromDoor, O_CLOEXEC), 0);
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(toDoor[0], 0);
    dup2(fromDoor[1], 1);
    dup2(err[1], 2);
    execl(kProbe, kProbe, "--tell", nullptr);
    _exit(127);
  }
  close(toDoor[0]);
  close(fromDoor[1]);
  close(err[1]);
  WriteAll(toDoor[1], "abc");
  EXPECT_EQ(Receive(fromDoor[0], 3), "abc");
  // The last keys and the end of file at once: the keys are still read.
  WriteAll(toDoor[1], "bye\r");
  close(toDoor[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Receive(err[0], 7), "abcbye\r");
  close(fromDoor[0]);
  close(err[0]);
}

TEST(InheritedDescriptor, AProbeSpeaksTelnetOnTheSocketItInherits) {
  SocketLink link;
  Probe probe(open("/dev/null", O_RDWR | O_CLOEXEC), {"--descriptor=3", "--telnet"}, link.Door());
  EXPECT_EQ(Receive(link.Caller(), kOffers), TelnetCodec().Offers());
  WriteAll(link.Caller(), "a\xff\xff\r\n");
  EXPECT_EQ(Receive(link.Caller(), 4), "a\xff\xff\r");
  link.CloseCaller();
  close(link.fds[1]);
  link.fds[1] = -1;
  EXPECT_EQ(probe.Wait(), 0);
}

TEST(StartUp, AConnectionThatCannotBeOpenedEndsWithItsReason) {
  Probe probe(open("/dev/null", O_RDWR | O_CLOEXEC), {"--descriptor=9"});
  EXPECT_EQ(probe.Wait(), 1);
  EXPECT_EQ(probe.Errors(), "descriptor 9: Bad file descriptor\n");
}

}  // namespace
}  // namespace doorkit
