// Whole-process figures of the built door, each from real calls: its caller
// on a socket pair or a pty, no sysop's terminal.
//   stress_door_bench [figure ...]   figures: start memory writes idle echo nodes
// Prints one line per figure: name, value, unit, and what was measured.
#include <cstring>
#include <iostream>
#include <thread>

#include "door_figures.h"

namespace {

using namespace ws41::bench;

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
  Print("start_to_question_pty", Median(ptyMs), "ms", "median of 50, fork to \"Y/N\" read on the caller's pty");
}

void PeakMemory() {
  Node node;
  long peak = 0;
  for (int run = 0; run < 5; ++run) {
    DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"});
    door.Send("y");
    for (int n = 1; n <= 7; ++n) door.Send(std::string(60, static_cast<char>('a' + n)) + "\r");
    door.ExitCode(10);
    peak = std::max(peak, door.PeakKilobytes());
  }
  Print("peak_memory", static_cast<double>(peak) / 1024.0, "MB", "VmHWM (ru_maxrss) of a whole call with a save");
}

// Each echoed key is one EmitText: the door's write calls per echo. A socket
// is written with send(), which syscw does not count, so the caller is on a pty.
void WritesPerText() {
  Node node;
  DoorProcess door(node.bbs->dir, {"WS41.CFG", "-N1"}, Caller::Pty);
  ToLineField(door);
  const int keys = 500;
  long long writes = -WriteCalls(door.Pid());
  TypeAndTime(door, keys, &writes);
  writes += WriteCalls(door.Pid());
  Print("writes_per_text", static_cast<double>(writes) / keys, "writes",
        "syscw of /proc/<pid>/io per echoed key (one EmitText each), caller on a pty");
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
  Print("echo_median", Median(us) / 1000, "ms", "key written on the caller's pty to its echo read back, 2000 keys");
  Print("echo_p99", Percentile(us, 0.99) / 1000, "ms", "the same, 99th percentile");
  door.CloseCaller();
  door.ExitCode();
}

void IdleNodes(int count) {
  ShmDir tmp;
  Bbs bbs(tmp.path());
  WriteFile(bbs.dir / "DOOR.SYS", Bbs::DoorSys());
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int i = 0; i < count; ++i)
    doors.push_back(std::make_unique<DoorProcess>(bbs.dir, std::vector<std::string>{"WS41.CFG", "-N1"}, Caller::Pty));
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
  if (figures.empty()) figures = {"start", "memory", "writes", "idle", "echo", "nodes"};
  for (const auto& f : figures) {
    if (f == "start") StartToQuestion();
    else if (f == "memory") PeakMemory();
    else if (f == "writes") WritesPerText();
    else if (f == "idle") IdleCpu();
    else if (f == "echo") EchoLatency();
    else if (f == "nodes") IdleNodes(200);
    else {
      std::cerr << "unknown figure " << f << "\n";
      return 2;
    }
  }
  return 0;
}
