#pragma once
// A call over the kit's real clock, time slice and connection, for tests
// that measure against the real clock: the caller's connection as a request
// asks (or, by default, a socket pair whose far end the test holds), and the
// sysop's keys from a pty whose master the test types on; the screen, the
// speaker and the shell faked.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "kit/platform/linux_devices.h"
#include "kit/platform/linux_serial.h"
#include "kit/screen/emulator.h"
#include "kit/terminal/session.h"
#include "kit/testing/fakes.h"

namespace doorkit::testing {

class RealCall {
 public:
  // The caller on a socket pair: Caller() is the far end.
  RealCall() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    caller_ = sv[0];
    doorEnd_ = sv[1];
    ConnectionRequest request;
    request.descriptor = doorEnd_;
    Open(request);
  }
  explicit RealCall(const ConnectionRequest& request) { Open(request); }
  ~RealCall() {
    s.port.reset();
    console_->Close();
    stop_ = true;
    drain_.join();
    for (int fd : {caller_, doorEnd_, slave_, master_})
      if (fd >= 0) close(fd);
  }
  RealCall(const RealCall&) = delete;
  RealCall& operator=(const RealCall&) = delete;

  int Caller() const { return caller_; }
  void CallerSends(const std::string& bytes) { (void)!write(caller_, bytes.data(), bytes.size()); }
  void SysopTypes(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  // How late a timed wait may end on a loaded machine (a sanitizer build, two
  // cores shared by the whole suite) and still count as on time: well under
  // the half-second steps the waits once overshot by.
  static constexpr double kSlack = 0.08;
  // Seconds f took, by the real clock.
  template <class F>
  static double Timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  FakePlatform fake;

 private:
  void Open(const ConnectionRequest& request) {
    std::string error;
    s.port = LinuxConnections().Open(request, error);
    EXPECT_TRUE(s.port) << error;
    s.info.ComPort = 1;
    s.info.GraphicsMode = Graphics::Ansi;
    s.info.TimeLeft = 30;
    InitLocalScreen(s);
    SetDoorWindow(s);
    s.info.IdleSince = s.info.MinuteMark = WholeSeconds();
    timeSlice.connection = [this] { return s.port.get(); };
  }
  // The sysop's terminal: a pty's slave, taken as the door takes its own.
  std::unique_ptr<SysopConsole> OpenConsole() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    std::string why;
    auto console = SysopConsole::Open(slave_, slave_, why);
    EXPECT_TRUE(console) << why;
    return console;
  }
  // What the console draws is read away, as a sysop's terminal does.
  void Drain() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && read(master_, buffer, sizeof buffer) <= 0) return;
    }
  }
  std::int32_t WholeSeconds() {
    const TimeOfDay t = clock.Now();
    return (t.hours * 60 + t.minutes) * 60 + t.seconds;
  }

  int caller_ = -1, doorEnd_ = -1, master_ = -1, slave_ = -1;
  std::unique_ptr<SysopConsole> console_ = OpenConsole();
  std::atomic<bool> stop_{false};
  std::thread drain_{[this] { Drain(); }};

 public:
  ConsoleKeyboard keyboard{*console_};
  LocalClock clock;
  PollTimeSlice timeSlice{fake.video, console_.get(), keyboard};
  Platform pc{fake.video, keyboard, clock, fake.speaker, timeSlice, fake.shell, fake.connections};
  Session s{pc};
};

}  // namespace doorkit::testing
