// The caller's connection over real kernel objects.
//   SendStringWrites: write(2) calls per SendString on a pty (the goal is one
//     for a text that fits the kernel's buffer), counted from the thread's own
//     /proc/thread-self/io (syscw) around each call.
//   EchoRoundTrip: a byte sent on the caller's side comes back through a
//     child that echoes with BytesWaiting/ReadByte/SendString in a poll loop
//     on WaitDescriptor, as a waiting door does; median and 99th percentile.
// Cross-check of the write count: strace -f -c -e trace=write build/bench/connection_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/platform/linux_serial.h"
#include "kit/platform/signals.h"

namespace {

using doorkit::ConnectionRequest;
using doorkit::LinuxConnections;
using doorkit::SerialPort;

struct PtyPair {
  int master = -1;
  std::string slave;
  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    grantpt(master);
    unlockpt(master);
    slave = ptsname(master);
  }
  ~PtyPair() { close(master); }
};

long WritesSoFar() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

std::unique_ptr<SerialPort> OpenOrSkip(benchmark::State& state, const ConnectionRequest& request) {
  std::string error;
  auto port = LinuxConnections().Open(request, error);
  if (!port) state.SkipWithError(error.c_str());
  return port;
}

void SendStringWrites(benchmark::State& state) {
  PtyPair pty;
  setenv("WS41_COM1", pty.slave.c_str(), 1);
  ConnectionRequest request;
  request.port = 1;
  auto port = OpenOrSkip(state, request);
  if (!port) return;
  std::atomic<bool> done = false;
  std::thread caller([&] {  // reads everything, as a caller's terminal would
    char buf[65536];
    while (!done) {
      pollfd p{pty.master, POLLIN, 0};
      if (poll(&p, 1, 50) > 0 && read(pty.master, buf, sizeof buf) <= 0) break;
    }
  });
  std::string text(static_cast<std::size_t>(state.range(0)), 'x');
  long writes = 0;
  for (auto _ : state) {
    long before = WritesSoFar();
    port->SendString(text);
    port->Flush();
    while (port->PendingOutput() > 0) {  // as the door waits for a full line
      const SerialPort::OutputWait out = port->OutputReady();
      pollfd p{out.fd, static_cast<short>(out.write ? POLLOUT : POLLIN), 0};
      poll(&p, 1, 50);
      port->Flush();
    }
    writes += WritesSoFar() - before;
  }
  done = true;
  caller.join();
  state.counters["writes_per_send"] =
      static_cast<double>(writes) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SendStringWrites)->Arg(1)->Arg(80)->Arg(1024)->Arg(2000)->Arg(4095)->Arg(32000);

// The door's side of the echo: the loop a waiting door runs.
[[noreturn]] void EchoDoor(const ConnectionRequest& request) {
  doorkit::InstallSignalHandlers();
  std::string error;
  auto port = LinuxConnections().Open(request, error);
  if (!port) _exit(1);
  port->CarrierWatch(true);
  while (!port->CarrierLost()) {
    std::string got;
    while (port->BytesWaiting()) got += static_cast<char>(port->ReadByte());
    if (!got.empty()) port->SendString(got);
    port->Flush();  // as the door's wait does
    pollfd fds[2] = {{port->WaitDescriptor(), POLLIN, 0}, {doorkit::StopDescriptor(), POLLIN, 0}};
    poll(fds, 2, 200);
  }
  port->Close();
  _exit(0);
}

// Starts the echoing door with its connection on fd; returns its pid. The
// child lets go of the caller's end, so that closing it is a hang-up.
pid_t StartDoor(int fd, int callerEnd, const ConnectionRequest& request) {
  pid_t pid = fork();
  if (pid == 0) {
    close(callerEnd);
    setsid();
    if (isatty(fd)) ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    EchoDoor(request);
  }
  close(fd);
  return pid;
}

bool RoundTrip(int caller, char b) {
  if (write(caller, &b, 1) != 1) return false;
  pollfd p{caller, POLLIN, 0};
  char back = 0;
  return poll(&p, 1, 5000) == 1 && read(caller, &back, 1) == 1 && back == b;
}

void Report(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
}

void Echo(benchmark::State& state, int caller, pid_t door) {
  RoundTrip(caller, '!');  // a first round: the door is up and waiting
  std::vector<double> us;
  char b = 'a';
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!RoundTrip(caller, b)) {
      state.SkipWithError("no echo");
      break;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
    b = b == 'z' ? 'a' : static_cast<char>(b + 1);
  }
  Report(state, us);
  close(caller);
  waitpid(door, nullptr, 0);
}

void EchoRoundTripPty(benchmark::State& state) {
  PtyPair pty;
  int slave = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ConnectionRequest request;
  request.stdio = true;
  pid_t door = StartDoor(slave, pty.master, request);
  // The door is up once the line has left its line mode.
  termios t{};
  for (int i = 0; i < 5000 && tcgetattr(pty.master, &t) == 0 && (t.c_lflag & ICANON); ++i)
    usleep(1000);
  int caller = pty.master;
  pty.master = -1;
  Echo(state, caller, door);
}
BENCHMARK(EchoRoundTripPty)->UseRealTime();

void EchoRoundTripTelnetSocket(benchmark::State& state) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  ConnectionRequest request;
  request.descriptor = 0;
  request.telnet = true;
  pid_t door = StartDoor(fds[1], fds[0], request);
  char offers[6];
  if (read(fds[0], offers, sizeof offers) != 6) state.SkipWithError("no telnet offers");
  Echo(state, fds[0], door);
}
BENCHMARK(EchoRoundTripTelnetSocket)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
