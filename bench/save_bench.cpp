// Whole-process figures of saves under load, in a directory on the build
// machine's own disk (fsync is real there, not a tmpfs's):
//   save_bench [figure ...]
//   nodes    50 nodes saving call after call in one directory, then 50 C
//            programs doing the same fsyncs under a blocking flock
//            (save_floor), side by side: saves per second and the ratio;
//            and the C programs again with the fsyncs placed as the door
//            places them (save_floor staged)
//   hangup   a node waiting for another's save: from its caller's hang-up
//            to its end
//   callers  150 callers, call after call, for WS41_CALLERS_SECONDS (180):
//            saves per second, a save's median and 99th percentile
// WS41_BENCH_SECONDS sets how long each side of nodes runs in all (10), in
// five turns each.
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include "door/screens.h"
#include "door_figures.h"
#include "kit/platform/files.h"

namespace {

using namespace ws41::bench;
namespace fs = std::filesystem;

double Setting(const char* name, double fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atof(value) : fallback;
}

// A door directory on the disk, with a drop-file directory per node.
class DiskDoor {
 public:
  explicit DiskDoor(int nodes) {
    char name[] = "/tmp/ws41-save-bench-XXXXXX";
    root_ = mkdtemp(name);
    bbs_ = std::make_unique<Bbs>(root_ / "door");
    for (int node = 1; node <= nodes; ++node) {
      const fs::path drop = root_ / ("node" + std::to_string(node));
      fs::create_directories(drop);
      WriteFile(bbs_->dir / ("NODE" + std::to_string(node) + ".CFG"),
                "Night Owl BBS\r\nJane Sysop\r\n" + drop.string() + "/\r\n 2 \r\n");
      WriteFile(drop / "DOOR.SYS", Bbs::DoorSys("Caller " + std::to_string(node)));
    }
  }
  ~DiskDoor() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& Dir() const { return bbs_->dir; }

 private:
  fs::path root_;
  std::unique_ptr<Bbs> bbs_;
};

std::string Keys(int node) {
  std::string keys = "y";
  for (int i = 1; i <= 7; ++i)
    keys += "node " + std::to_string(node) + " line " + std::to_string(i) + "\r";
  return keys;
}

// Forks are made one at a time: DoorProcess numbers its error files.
std::mutex starting;

// One whole call that saves: the seconds from "Saving..." on the caller's
// screen to the door's end, or -1 when the call went wrong.
double SaveCall(const fs::path& dir, int node) {
  std::unique_ptr<DoorProcess> door;
  {
    std::lock_guard<std::mutex> one(starting);
    door = std::make_unique<DoorProcess>(
        dir, std::vector<std::string>{"NODE" + std::to_string(node) + ".CFG",
                                      "-N" + std::to_string(node)});
  }
  if (!door->WaitFor("Y/N", 30)) return -1;
  door->Send(Keys(node));
  if (!door->WaitFor("Saving... Please wait...", 30)) return -1;
  const auto from = Clock::now();
  if (door->ExitCode(60) != 0) {
    std::cerr << "node " << node << ": " << door->Errors();
    return -1;
  }
  return std::chrono::duration<double>(door->Ended() - from).count();
}

// Nodes making calls that save, one after another each, for a while; every
// save's seconds.
std::vector<double> Calls(const fs::path& dir, int nodes, double seconds) {
  std::vector<std::vector<double>> each(static_cast<std::size_t>(nodes));
  std::vector<std::thread> threads;
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  for (int node = 1; node <= nodes; ++node)
    threads.emplace_back([&, node] {
      while (Clock::now() < until) {
        const double s = SaveCall(dir, node);
        if (s >= 0) each[static_cast<std::size_t>(node - 1)].push_back(s);
      }
    });
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& v : each) all.insert(all.end(), v.begin(), v.end());
  return all;
}

// The C programs in the door's place, as many at once, for as long.
long FloorSaves(const fs::path& dir, int nodes, double seconds, bool staged) {
  std::vector<FILE*> runs;
  for (int node = 1; node <= nodes; ++node) {
    const std::string command = std::string(SAVE_FLOOR) + " '" + dir.string() + "' NODE" +
                                std::to_string(node) + " " + std::to_string(seconds) +
                                (staged ? " staged" : "");
    runs.push_back(popen(command.c_str(), "r"));
  }
  long saves = 0;
  for (FILE* run : runs) {
    long n = 0;
    if (run && std::fscanf(run, "%ld", &n) == 1) saves += n;
    if (run) pclose(run);
  }
  return saves;
}

// The door and the C programs take turns, a few seconds each, so that what
// else the disk is doing meanwhile falls on both alike.
void Nodes() {
  const int kNodes = static_cast<int>(Setting("WS41_BENCH_NODES", 50));
  constexpr int kTurns = 5;
  const double seconds = Setting("WS41_BENCH_SECONDS", 10) / kTurns;
  DiskDoor disk(kNodes);
  double doorSaves = 0, doorSeconds = 0, floorSaves = 0, stagedSaves = 0;
  for (int turn = 0; turn < kTurns; ++turn) {
    const auto start = Clock::now();
    doorSaves += static_cast<double>(Calls(disk.Dir(), kNodes, seconds).size());
    doorSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    floorSaves += static_cast<double>(FloorSaves(disk.Dir(), kNodes, seconds, false));
    stagedSaves += static_cast<double>(FloorSaves(disk.Dir(), kNodes, seconds, true));
  }
  const double doorRate = doorSaves / doorSeconds, floorRate = floorSaves / (seconds * kTurns);
  const double stagedRate = stagedSaves / (seconds * kTurns);
  Print("nodes_saves", doorRate, "saves/s",
        "50 nodes saving call after call in one directory on the disk");
  Print("nodes_saves_floor", floorRate, "saves/s",
        "50 C programs doing the same fsyncs under a blocking flock");
  Print("nodes_saves_ratio", doorRate / floorRate, "times",
        "the door's saves per second over the C programs'");
  Print("nodes_saves_floor_staged", stagedRate, "saves/s",
        "the C programs with the fsyncs placed as the door places them");
  Print("nodes_saves_ratio_staged", doorRate / stagedRate, "times",
        "the door's saves per second over the staged C programs'");
}

void HangUp() {
  DiskDoor disk(1);
  std::vector<double> ms;
  for (int run = 0; run < 20; ++run) {
    doorkit::PrivateLock other((disk.Dir() / ws41::kSaveLockName).string());
    if (!other.Held()) {
      std::cerr << "cannot hold the lock: " << other.Error() << "\n";
      return;
    }
    DoorProcess door(disk.Dir(), {"NODE1.CFG", "-N1"});
    door.WaitFor("Y/N");
    door.Send(Keys(1));
    if (!door.WaitFor("Saving... Please wait...")) return;
    door.Pump(30);  // well into its wait
    const auto from = Clock::now();
    door.CloseCaller();
    if (door.ExitCode(5) != 0) {
      std::cerr << "the waiting door did not end well: " << door.Errors();
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(door.Ended() - from).count());
  }
  Print("hangup_to_end", Median(ms), "ms",
        "median of 20: a node waiting for the lock, from its caller's hang-up to its end");
  Print("hangup_to_end_max", *std::max_element(ms.begin(), ms.end()), "ms",
        "the longest of the 20");
}

void Callers() {
  constexpr int kCallers = 150;
  const double seconds = Setting("WS41_CALLERS_SECONDS", 180);
  DiskDoor disk(kCallers);
  const auto start = Clock::now();
  std::vector<double> saves = Calls(disk.Dir(), kCallers, seconds);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  Print("callers_saves", static_cast<double>(saves.size()) / elapsed, "saves/s",
        std::to_string(kCallers) + " callers, call after call, " +
            std::to_string(static_cast<int>(seconds)) + " s");
  Print("callers_save_median", Median(saves), "s",
        "a save's median, \"Saving...\" to the door's end");
  Print("callers_save_p99", Percentile(saves, 0.99), "s", "a save's 99th percentile");
  Print("callers_save_max", saves.empty() ? 0 : *std::max_element(saves.begin(), saves.end()), "s",
        "the longest save");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> figures(argv + 1, argv + argc);
  if (figures.empty()) figures = {"nodes", "hangup"};
  for (const auto& f : figures) {
    if (f == "nodes") Nodes();
    else if (f == "hangup") HangUp();
    else if (f == "callers") Callers();
    else std::cerr << "unknown figure " << f << "\n";
  }
}
