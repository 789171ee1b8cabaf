// The built door as a BBS runs it, with a caller on a pty (the slave as the
// door's standard input and output) or on an inherited telnet socket.
//   StartToQuestion: from fork to the last byte of the change question on
//     the caller's side (exec, start-up, drop file, options, lock-out list).
//   KeyEcho: a key sent by the caller at the door's line field until its echo
//     is back, through GetKey, InputField and EmitText; median and 99th
//     percentile. A backspace after each key keeps the field from filling.
//   WritesPerEcho: the door's write(2) calls per echoed key, from the door's
//     /proc/<pid>/io (syscw); the echo is one EmitText of one byte.
//   StopToExit: SIGHUP (or the caller hanging up) at the question until the
//     door has exited, drop file written back.
//   WaitingCpu: the door's CPU time (user + system, /proc/<pid>/stat) per
//     second of waiting at its question with nothing arriving.
//   WholeCall: one call answered Y with seven lines, for bench/remote_writes.sh,
//     which counts the door's writes to the caller under strace.
//   SendsPerCall: the same call in-process over fake devices; counts the texts
//     EmitText hands the connection (non-empty SendString calls), the
//     script's divisor.
#include <benchmark/benchmark.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/caller.h"
#include "door/door_main.h"
#include "kit/terminal/session.h"
#include "kit/testing/fakes.h"

namespace {

using doorkit::testing::Caller;
using doorkit::testing::Line;
using Clock = std::chrono::steady_clock;

const std::string kQuestion = "Do you wish to change the AutoMessage? Y/N";

// A BBS directory with a DOOR.SYS for an ANSI caller handed over on
// standard input and output; removed at the end.
struct Bbs {
  Bbs() {
    char name[] = "/tmp/ws41-bench-XXXXXX";
    dir = mkdtemp(name);
    Write("WS41.CFG", "Springfield Nights\r\nJoe Sysop\r\n" + dir + "/\r\n 2 \r\n");
    Write("ws41.dat",
          "Joe Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    Write("LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    std::string door;
    for (const char* line : {"COM0:",
                             "38400",
                             "8",
                             "1",
                             "38400",
                             "Y",
                             "Y",
                             "Y",
                             "Y",
                             "John Doe",
                             "Springfield, IL",
                             "555-123-4567",
                             "555-123-4567",
                             "PASSWORD",
                             "30",
                             "12",
                             "12/23/26",
                             "2700",
                             "45",
                             "GR"})
      door += std::string(line) + "\n";
    Write("door.sys", door);
  }
  ~Bbs() { std::filesystem::remove_all(dir); }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string dir;
};

std::vector<std::string> Args(Line line) {
  if (line == Line::StdioPty) return {"WS41.CFG", "STDIO"};
  return {"WS41.CFG", "-H3", "TELNET"};
}

long DoorWrites(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return -1;
}

void Percentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[us.size() * 99 / 100];
  state.counters["max_us"] = us.back();
}

void StartToQuestion(benchmark::State& state) {
  const Line line = static_cast<Line>(state.range(0));
  Bbs bbs;
  std::vector<double> us;
  for (auto _ : state) {
    Caller caller(bbs.dir, line, Args(line));
    if (!caller.WaitFor(kQuestion, 10)) {
      state.SkipWithError("no question");
      break;
    }
    us.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - caller.Started()).count());
    state.PauseTiming();
    caller.Send("n");
    caller.Exit(10);
    state.ResumeTiming();
  }
  Percentiles(state, us);
}
BENCHMARK(StartToQuestion)
    ->Arg(static_cast<int>(Line::StdioPty))
    ->Arg(static_cast<int>(Line::Socket))
    ->Iterations(50)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A door waiting at line 1; the caller's keys are echoed from here on.
struct AtLineField {
  explicit AtLineField(Line line) : caller(bbs.dir, line, Args(line)) {
    ok = caller.WaitFor(kQuestion, 10);
    caller.Send("y");
    ok = ok && caller.WaitFor("Line #1 ->\x1b[1;32;0m" + std::string(60, ' ') + "\x1b[60D", 10);
  }
  // Sends a key and waits for its echo; false on timeout.
  bool Echo(const std::string& key, const std::string& echo) {
    const std::size_t from = caller.Received().size();
    caller.Send(key);
    return caller.WaitFor(echo, 5, from);
  }
  Bbs bbs;
  Caller caller;
  bool ok = false;
};

void KeyEcho(benchmark::State& state) {
  const Line line = static_cast<Line>(state.range(0));
  AtLineField door(line);
  if (!door.ok) return state.SkipWithError("door not at its line field");
  std::vector<double> us;
  for (auto _ : state) {
    const auto sent = Clock::now();
    if (!door.Echo("a", "a")) return state.SkipWithError("no echo");
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    state.PauseTiming();
    door.Echo("\b", "\x1b[D \x1b[D");
    state.ResumeTiming();
  }
  Percentiles(state, us);
}
BENCHMARK(KeyEcho)
    ->Arg(static_cast<int>(Line::StdioPty))
    ->Arg(static_cast<int>(Line::Socket))
    ->Iterations(2000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void WritesPerEcho(benchmark::State& state) {
  AtLineField door(Line::StdioPty);
  if (!door.ok) return state.SkipWithError("door not at its line field");
  long writes = 0, echoes = 0;
  for (auto _ : state) {
    const long before = DoorWrites(door.caller.Pid());
    if (!door.Echo("a", "a")) return state.SkipWithError("no echo");
    writes += DoorWrites(door.caller.Pid()) - before;
    ++echoes;
    door.Echo("\b", "\x1b[D \x1b[D");
  }
  state.counters["writes_per_echo"] = static_cast<double>(writes) / static_cast<double>(echoes);
}
BENCHMARK(WritesPerEcho)->Iterations(500)->UseRealTime();

void StopToExit(benchmark::State& state) {
  const int how = static_cast<int>(state.range(0));  // 0: caller hangs up, else the signal
  Bbs bbs;
  std::vector<double> us;
  for (auto _ : state) {
    state.PauseTiming();
    Caller caller(bbs.dir, Line::StdioPty, Args(Line::StdioPty));
    if (!caller.WaitFor(kQuestion, 10)) return state.SkipWithError("no question");
    state.ResumeTiming();
    const auto stop = Clock::now();
    if (how == 0) {
      caller.HangUp();
    } else {
      caller.Signal(how);
    }
    if (caller.Exit(5) != 0) return state.SkipWithError("door did not exit 0");
    us.push_back(std::chrono::duration<double, std::micro>(caller.Ended() - stop).count());
  }
  Percentiles(state, us);
}
BENCHMARK(StopToExit)
    ->Arg(0)
    ->Arg(SIGHUP)
    ->Arg(SIGTERM)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double DoorCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  long utime = 0, stime = 0;
  // Fields 14 and 15; the command field holds no blank here ("(ws41)").
  for (int i = 1; i <= 15 && stat >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void WaitingCpu(benchmark::State& state) {
  Bbs bbs;
  Caller caller(bbs.dir, Line::StdioPty, Args(Line::StdioPty));
  if (!caller.WaitFor(kQuestion, 10)) return state.SkipWithError("no question");
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double before = DoorCpuSeconds(caller.Pid());
    const auto start = Clock::now();
    usleep(2000000);
    wall += std::chrono::duration<double>(Clock::now() - start).count();
    cpu += DoorCpuSeconds(caller.Pid()) - before;
  }
  state.counters["cpu_ms_per_s"] = 1000 * cpu / wall;
}
BENCHMARK(WaitingCpu)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

const char kSevenLines[] =
    "y"
    "Hello, world\r"
    "\r"
    "line three\r"
    "\r"
    "\r"
    "\r"
    "the end\r";

void WholeCall(benchmark::State& state) {
  Bbs bbs;
  for (auto _ : state) {
    Caller caller(bbs.dir, Line::StdioPty, Args(Line::StdioPty));
    if (!caller.WaitFor(kQuestion, 10)) return state.SkipWithError("no question");
    caller.Send(kSevenLines);
    if (caller.Exit(10) != 0) return state.SkipWithError("door did not exit 0");
    state.counters["bytes"] = static_cast<double>(caller.Received().size());
  }
}
BENCHMARK(WholeCall)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void SendsPerCall(benchmark::State& state) {
  Bbs bbs;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(bbs.dir);
  for (auto _ : state) {
    doorkit::FakePlatform fake;
    doorkit::Session s{fake.pc};
    fake.timeSlice.onRelease = [&] {
      if (fake.timeSlice.releases > 100000) throw std::runtime_error("the door never ended");
    };
    doorkit::FakeSerialPort& port = fake.connections.Next();
    port.Receive(kSevenLines);
    try {
      ws41::DoorMain(s, {"WS41.CFG", "STDIO"});
    } catch (const doorkit::ProgramEnded&) {
    }
    // An empty text (a field's empty initial text) makes no write.
    const auto texts = std::count_if(port.Writes().begin(), port.Writes().end(),
                                     [](const std::string& w) { return !w.empty(); });
    state.counters["sends"] = static_cast<double>(texts);
    state.counters["bytes"] = static_cast<double>(port.Sent().size());
  }
  std::filesystem::current_path(previous);
}
BENCHMARK(SendsPerCall)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
