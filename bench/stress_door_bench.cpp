// Whole-process figures of the built door, each from real calls: its caller
// on a socket pair or a pty, no sysop's terminal.
//   stress_door_bench [figure ...]
//   figures: start memory writes wakes idle echo nodes waits (the default
//   set), and xoff (a minute of waiting, so asked for by name)
// Prints one line per figure: name, value, unit, and what was measured.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include "door_figures.h"

namespace {

using namespace ws41::bench;

constexpr const char* kQuestion = "Y/N";

void StartToQuestion() {
  Node node;
  std::vector<double> socketMs, ptyMs;
  for (int run = 0; run < 60; ++run) {
    for (Caller caller : {Caller::Socket, Caller::Pty}) {
      DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"}, caller);
      if (!door.WaitFor("Y/N", 5)) {
        std::cerr << "no question: " << door.Errors() << "\n";
        return;
      }
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - door.Started()).count();
      if (run >= 10) (caller == Caller::Socket ? socketMs : ptyMs).push_back(ms);
      door.CloseCaller();
      door.ExitCode();
    }
  }
  Print("start_to_question_socket", Median(socketMs), "ms",
        "median of 50, fork to \"Y/N\" read on the caller's socket");
  Print("start_to_question_pty", Median(ptyMs), "ms",
        "median of 50, fork to \"Y/N\" read on the caller's pty");
}

// A whole call with a save: Y and seven lines of 60. The door's own peak
// (VmHWM as it ends, read by tracing it: its rusage would also count the
// copy of this program it began as), and the same of the least C program in
// its place on the same kind of pty, fed the same keys.
long CallPeak(const std::string& program, const std::filesystem::path& dir) {
  DoorProcess::Options o;
  o.caller = Caller::Pty;
  o.args = {"WS41.CFG", "-N1"};
  o.program = program;
  o.tracePeak = true;
  DoorProcess door(dir, o);
  door.WaitFor(kQuestion);  // keys typed before raw mode would be cooked
  door.Send("y");
  for (int n = 1; n <= 7; ++n) door.Send(std::string(60, static_cast<char>('a' + n)) + "\r");
  door.ExitCode(10);
  if (!door.PeakIsOwn()) std::cerr << "cannot trace " << program << ": its rusage is used\n";
  return door.PeakKilobytes();
}

void PeakMemory() {
  Node node;
  long door = 0, minimal = 0;
  for (int run = 0; run < 5; ++run) {
    door = std::max(door, CallPeak(kDoor, node.bbs->dir));
    minimal = std::max(minimal, CallPeak(MINIMAL_WAITER, node.bbs->dir));
  }
  Print("peak_memory", static_cast<double>(door) / 1024.0, "MB",
        "VmHWM of the door in a whole call with a save");
  Print("peak_memory_minimal_c", static_cast<double>(minimal) / 1024.0, "MB",
        "VmHWM of the least C program in its place: raw mode, the question, echo, seven lines");
  Print("peak_memory_ratio", static_cast<double>(door) / static_cast<double>(minimal), "times",
        "the door's peak over the C program's");
}

// Each echoed key is one EmitText: the door's write calls per echo. A socket
// is written with send(), which syscw does not count, so the caller is on a
// pty. Before it, the door's writes from its start to the question: the
// start-up screen in one.
void Writes() {
  Node node;
  DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  door.WaitFor(kQuestion);  // keys typed before the door's raw mode would be cooked
  door.Pump(50);
  Print("writes_to_question", static_cast<double>(WriteCalls(door.Pid())), "writes",
        "syscw of /proc/<pid>/io from the door's start to the question, caller on a pty");
  door.Send("y");
  door.WaitFor("Line #1 ->");
  door.Pump(50);
  const int keys = 500;
  long long writes = -WriteCalls(door.Pid());
  TypeAndTime(door, keys, &writes);
  writes += WriteCalls(door.Pid());
  Print("writes_per_text", static_cast<double>(writes) / keys, "writes",
        "syscw of /proc/<pid>/io per echoed key (one EmitText each), caller on a pty");
  door.CloseCaller();
  door.ExitCode();
}

// Wake-ups of a door waiting at the question: its context switches over 20
// seconds, between two minute ticks.
void Wakes() {
  Node node;
  DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  door.WaitFor(kQuestion);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long long before = ContextSwitches(door.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(20));
  const long long after = ContextSwitches(door.Pid());
  Print("wakes_per_second", static_cast<double>(after - before) / 20, "per s",
        "context switches of a door waiting 20 s at the question (/proc/<pid>/status)");
  door.CloseCaller();
  door.ExitCode();
}

void IdleCpu() {
  Node node;
  DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  door.WaitFor("Y/N");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long long before = CpuNanos(door.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  const long long after = CpuNanos(door.Pid());
  Print("idle_cpu", static_cast<double>(after - before) / 1e10 * 100, "% of a core",
        "one door waiting 10 s at the question");
  door.CloseCaller();
  door.ExitCode();
}

void EchoLatency() {
  Node node;
  DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  ToLineField(door);
  const std::vector<double> us = TypeAndTime(door, 2000);
  Print("echo_median", Median(us) / 1000, "ms",
        "key written on the caller's pty to its echo read back, 2000 keys");
  Print("echo_p99", Percentile(us, 0.99) / 1000, "ms", "the same, 99th percentile");
  door.CloseCaller();
  door.ExitCode();
}

// The kit's timed waits in the tests' menu door, from the caller's side:
// ESC alone (0.6 s for the byte after it), a hot key (0.4 s with the choice
// shown) and DetectAnsi with no answer (1 s of sleep and 1.1 s of answer
// window), each timed from the caller's key, or the probe's arrival, to the
// text the door shows after it. Median of five.
void Waits() {
  Node node;
  struct Wait {
    const char* name;
    std::vector<std::string> args;
    std::string start, key, end, what;
  } waits[] = {
      {"wait_escape",
       {},
       "Pick one",
       "\x1b",
       "chose -1",
       "menu: a lone ESC to the menu's end (0.6 s)"},
      {"wait_hot_key", {}, "Pick one", "s", "chose 2", "menu: a hot key to the menu's end (0.4 s)"},
      {"wait_detect_ansi",
       {"DETECT"},
       "\x1b[6n",
       "",
       "detected 0",
       "DetectAnsi, no answer: probe to result (2.1 s)"},
  };
  for (const Wait& w : waits) {
    std::vector<double> seconds;
    for (int run = 0; run < 5; ++run) {
      DoorProcess::Options o;
      o.caller = Caller::Pty;
      o.args = {"WS41.CFG", "-N1"};
      o.args.insert(o.args.end(), w.args.begin(), w.args.end());
      o.program = MENU_DOOR;
      DoorProcess door(node.bbs->dir, o);
      if (!door.WaitFor(w.start, 5)) {
        std::cerr << w.name << ": no " << w.start << ": " << door.Errors() << "\n";
        return;
      }
      const auto from = Clock::now();
      if (!w.key.empty()) door.Send(w.key);
      while (door.Received().find(w.end) == std::string::npos && Seconds(from) < 5) door.Pump(1);
      seconds.push_back(Seconds(from));
      door.CloseCaller();
      door.ExitCode();
    }
    Print(w.name, Median(seconds), "s", w.what);
  }
}

// A caller with a minute left holds the door's output with XOFF at the
// question and answers Y: the time from the limit (the tick 60.5 s after the
// minute the door stamped at its start) to the door's end.
void HeldByXoff() {
  Node node(1);
  const double forkedAt = LocalSecondsOfDay();
  const auto forked = Clock::now();
  DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  door.WaitFor(kQuestion);
  const double minuteMark = std::nearbyint(forkedAt + Seconds(forked) / 2);
  door.Send("\x13y");
  door.ExitCode(70);
  const double end = std::chrono::duration<double>(door.Ended() - forked).count();
  Print("xoff_limit_to_end", (end - (minuteMark + 60.5 - forkedAt)) * 1000, "ms",
        "a minute left, XOFF held at the question, Y: the time limit to the door's end (pty)");
}

void IdleNodes(int count) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int i = 0; i < count; ++i)
    doors.push_back(std::make_unique<DoorProcess>(
        bbs.dir, std::vector<std::string>{"WS41.CFG", "-N1"}, Caller::Pty));
  for (auto& d : doors) d->WaitFor("Y/N", 20);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long long before = 0, after = 0;
  for (auto& d : doors) before += CpuNanos(d->Pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  for (auto& d : doors) after += CpuNanos(d->Pid());
  Print("idle_nodes_cpu", static_cast<double>(after - before) / 1e10 * 100, "% of a core",
        std::to_string(count) + " doors waiting 10 s at the question, all together");
  for (auto& d : doors) d->CloseCaller();
  for (auto& d : doors) d->ExitCode();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> figures(argv + 1, argv + argc);
  if (figures.empty())
    figures = {"start", "memory", "writes", "wakes", "idle", "echo", "nodes", "waits"};
  for (const auto& f : figures) {
    if (f == "start") StartToQuestion();
    else if (f == "memory") PeakMemory();
    else if (f == "writes") Writes();
    else if (f == "wakes") Wakes();
    else if (f == "idle") IdleCpu();
    else if (f == "echo") EchoLatency();
    else if (f == "nodes") IdleNodes(200);
    else if (f == "waits") Waits();
    else if (f == "xoff") HeldByXoff();
    else {
      std::cerr << "unknown figure " << f << "\n";
      return 2;
    }
  }
  return 0;
}
