#pragma once
// A private tmux server with one 80x25 pane running a program: keys typed
// with send-keys, the screen read with capture-pane, the exit status kept.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace doorkit::testing {

inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline std::string RunCapture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

class Tmux {
 public:
  // Starts command (a shell command line) in dir, in a pane of cols x rows.
  Tmux(const std::string& dir, const std::string& command, int cols = 80, int rows = 25)
      : socket_("ws41-test-" + std::to_string(getpid()) + "-" + std::to_string(++Counter())) {
    // The options come first, so that a program that ends at once is kept.
    Tmux_(
        "-f /dev/null start-server \\; set-option -g remain-on-exit on \\; "
        "set-option -g status off \\; new-session -d -x " +
        std::to_string(cols) + " -y " + std::to_string(rows) + " -c " + Quote(dir) + " " +
        Quote(command));
  }
  ~Tmux() { Tmux_("kill-server"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  // Keys in tmux's names (F7, C-PageUp, Enter) or literal text with literal=true.
  void Keys(const std::string& keys, bool literal = false) {
    Tmux_(std::string("send-keys -t 0 ") + (literal ? "-l " : "") + keys);
  }
  std::string Screen() { return Tmux_("capture-pane -p -t 0"); }
  // The screen and the lines that scrolled off its top, the last `lines` of them.
  std::string ScreenWithHistory(int lines) {
    return Tmux_("capture-pane -p -S -" + std::to_string(lines) + " -t 0");
  }
  // Waits until the screen shows text; false after the timeout.
  bool WaitFor(const std::string& text, double seconds = 10) {
    return Until([&] { return Screen().find(text) != std::string::npos; }, seconds);
  }
  bool Dead() { return Tmux_("display-message -p -t 0 '#{pane_dead}'").find('1') == 0; }
  // Waits for the program to end and gives its exit status, -1 on timeout.
  int ExitStatus(double seconds = 10) {
    if (!Until([&] { return Dead(); }, seconds)) return -1;
    return std::atoi(Tmux_("display-message -p -t 0 '#{pane_dead_status}'").c_str());
  }
  int PanePid() { return std::atoi(Tmux_("display-message -p -t 0 '#{pane_pid}'").c_str()); }
  std::string Tmux_(const std::string& args) {
    return RunCapture("tmux -u -L " + socket_ + " " + args + " 2>/dev/null");
  }

 private:
  template <typename F>
  static bool Until(F ready, double seconds) {
    return Eventually(ready, seconds);
  }
  static int& Counter() {
    static int counter = 0;
    return counter;
  }
  std::string socket_;
};

}  // namespace doorkit::testing
