#pragma once
// What the whole-process benchmarks share: a node's files, the figures read
// from /proc, the line they are printed on, and the timed typing of keys.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/stress/door_process.h"

namespace ws41::bench {

using namespace ws41::stress;
using Clock = std::chrono::steady_clock;

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}
inline double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0
                   : v[std::min(v.size() - 1,
                                static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Nanoseconds the process has spent on a CPU.
inline long long CpuNanos(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

// Each time the process went to sleep of its own accord: its wake-ups.
inline long long Sleeps(int pid) { return ProcField(pid, "status", "voluntary_ctxt_switches"); }

// The node's files in a directory: the door's configuration and a DOOR.SYS.
struct Node {
  ShmDir tmp;
  std::unique_ptr<Bbs> bbs;
  explicit Node(int minutes = 45) : bbs(std::make_unique<Bbs>(tmp.path())) {
    WriteFile(bbs->dir / "DOOR.SYS", Bbs::DoorSys("John Doe", minutes));
  }
};

inline void Print(const char* name, double value, const char* unit, const std::string& what) {
  std::printf("%s\t%.4g\t%s\t%s\n", name, value, unit, what.c_str());
  std::fflush(stdout);
}

// Types n keys on line 1 and, after each, waits for its echo; gives how long
// each echo took. Every 50 keys the field is emptied again with backspaces,
// which are neither timed nor counted.
inline std::vector<double> TypeAndTime(DoorProcess& door, int n, long long* writes = nullptr) {
  std::vector<double> us;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && i % 50 == 0) {
      const long long before = writes ? WriteCalls(door.Pid()) : 0;
      door.Send(std::string(50, '\b'));
      door.Pump(20);
      for (std::size_t seen = 0; seen != door.Received().size();) {
        seen = door.Received().size();
        door.Pump(20);
      }
      if (writes) *writes -= WriteCalls(door.Pid()) - before;
    }
    const std::size_t seen = door.Received().size();
    const auto sent = Clock::now();
    door.Send("x");
    while (door.Received().find('x', seen) == std::string::npos) door.Pump(100);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
  }
  return us;
}

// The door at its line field, ready to be typed at: its caller on a pty.
inline void ToLineField(DoorProcess& door) {
  door.WaitFor("Y/N");  // keys typed before the door's raw mode would be cooked
  door.Send("y");
  door.WaitFor("Line #1 ->");
  door.Pump(50);
}

}  // namespace ws41::bench
