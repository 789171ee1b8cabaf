// What the sysop console costs a call, from whole processes: the door on a
// pty as its standard input and output, and ws41-console attached from a
// pty of its own where a figure asks for one.
//   console_bench [--door PATH] [figure ...]   figures: idle writes echo
// idle:   wake-ups and CPU of a door waiting 10 s at its question, no console
// writes: the door's write(2) calls per echoed key, no console
// echo:   key to echo on the caller's side, median and 99th percentile,
//         without a console, with one attached, and with one that has
//         stopped reading
// --door runs another build of the door (an older one, to compare idle and
// writes); echo needs a door that takes consoles.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>

#include "door_figures.h"

namespace {

using namespace ws41::bench;

const std::string kConsole = WS41_BINARY_DIR "/tools/ws41-console";
std::string door = kDoor;

// ws41-console -N1 in an 80x25 pty whose output a thread keeps reading, as
// a terminal would.
class ConsoleProcess {
 public:
  explicit ConsoleProcess(const std::filesystem::path& dir) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(120);
      execl(kConsole.c_str(), kConsole.c_str(), "-N1", static_cast<char*>(nullptr));
      _exit(127);
    }
    reader_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        std::lock_guard lock(mutex_);
        shown_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~ConsoleProcess() {
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    stop_ = true;
    reader_.join();
    close(master_);
  }
  bool WaitFor(const std::string& text, double seconds = 5) {
    const auto start = Clock::now();
    while (Seconds(start) < seconds) {
      {
        std::lock_guard lock(mutex_);
        if (shown_.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Signal(int sig) { kill(pid_, sig); }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string shown_;
};

DoorProcess::Options Options() {
  DoorProcess::Options o;
  o.caller = Caller::Pty;
  o.args = {"WS41.CFG", "-N1"};
  o.program = door;
  return o;
}

void Idle() {
  Node node;
  DoorProcess d(node.bbs->dir, Options());
  d.WaitFor("Y/N");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long long sleeps = Sleeps(d.Pid()), cpu = CpuNanos(d.Pid());
  std::this_thread::sleep_for(std::chrono::seconds(10));
  Print("idle_wakeups", static_cast<double>(Sleeps(d.Pid()) - sleeps) / 10, "a second",
        "voluntary context switches of a door waiting 10 s at the question, no console, " + door);
  Print("idle_cpu", static_cast<double>(CpuNanos(d.Pid()) - cpu) / 1e10 * 100, "% of a core",
        "the same door's CPU");
  d.CloseCaller();
  d.ExitCode();
}

void Writes() {
  Node node;
  DoorProcess d(node.bbs->dir, Options());
  ToLineField(d);
  const int keys = 500;
  long long writes = -WriteCalls(d.Pid());
  TypeAndTime(d, keys, &writes);
  writes += WriteCalls(d.Pid());
  Print("writes_per_echo", static_cast<double>(writes) / keys, "writes",
        "syscw of /proc/<pid>/io per echoed key, no console, " + door);
  d.CloseCaller();
  d.ExitCode();
}

void EchoWith(const char* name, const char* what, bool console, bool stopped) {
  Node node;
  DoorProcess d(node.bbs->dir, Options());
  d.WaitFor("Y/N");
  std::unique_ptr<ConsoleProcess> sysop;
  if (console) {
    sysop = std::make_unique<ConsoleProcess>(node.bbs->dir);
    if (!sysop->WaitFor("Do you wish to change")) {
      std::cerr << "the console did not attach\n";
      return;
    }
    if (stopped) sysop->Signal(SIGSTOP);
  }
  ToLineField(d);
  const std::vector<double> us = TypeAndTime(d, 2000);
  Print((std::string(name) + "_median").c_str(), Median(us) / 1000, "ms",
        std::string("key written on the caller's pty to its echo read back, 2000 keys, ") + what);
  Print((std::string(name) + "_p99").c_str(), Percentile(us, 0.99) / 1000, "ms",
        "the same, 99th percentile");
  d.CloseCaller();
  d.ExitCode();
}

void Echo() {
  EchoWith("echo_no_console", "no console", false, false);
  EchoWith("echo_console", "a console attached", true, false);
  EchoWith("echo_stopped_console", "a console attached that stopped reading", true, true);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> figures;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--door" && i + 1 < argc) door = argv[++i];
    else figures.push_back(word);
  }
  if (figures.empty()) figures = {"idle", "writes", "echo"};
  for (const auto& f : figures) {
    if (f == "idle") Idle();
    else if (f == "writes") Writes();
    else if (f == "echo") Echo();
    else {
      std::cerr << "unknown figure " << f << "\n";
      return 2;
    }
  }
  return 0;
}
