// The sysop's console in a real terminal: the probe runs in a tmux pane of
// 80x25 on a private tmux server; keys go in with send-keys, the screen
// comes back with capture-pane.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux.h"

namespace {

namespace fs = std::filesystem;

const std::string kProbe = WS41_BINARY_DIR "/tests/probes/console_probe";

using doorkit::testing::Quote;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for a condition to hold; gives up after ten seconds.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// One tmux server of its own, with one 80x25 pane running a plain shell,
// and a scratch directory; both gone at the end.
class Pane {
 public:
  Pane() {
    static int count = 0;
    server_ = "ws41-console-" + std::to_string(getpid()) + "-" + std::to_string(++count);
    Tmux("new-session -d -x 80 -y 25 -s probe " + Quote("PS1='$ ' exec /bin/sh"));
  }
  ~Pane() {
    Tmux("kill-server");
    const char* base = getenv("TMUX_TMPDIR");
    std::error_code ignored;
    fs::remove(
        fs::path(base && *base ? base : "/tmp") / ("tmux-" + std::to_string(getuid())) / server_,
        ignored);
  }
  std::string Tmux(const std::string& args) {
    return doorkit::testing::RunCapture("tmux -u -L " + server_ + " -f /dev/null " + args +
                                        " 2>&1");
  }
  void Type(const std::string& line) {
    Tmux("send-keys -t probe -l " + Quote(line));
    Tmux("send-keys -t probe Enter");
  }
  void Keys(const std::string& names) { Tmux("send-keys -t probe " + names); }
  std::string Screen() { return Tmux("capture-pane -p -t probe"); }
  std::string ScreenWithColours() { return Tmux("capture-pane -p -e -t probe"); }
  bool Shows(const std::string& text) {
    return Eventually([&] { return Screen().find(text) != std::string::npos; });
  }
  std::string Format(const std::string& format) {
    return Tmux("display -p -t probe " + Quote(format));
  }

  // Starts the probe from the pane's shell; when it ends, the shell writes
  // its exit status and the terminal's mode as the shell then sees it.
  void StartProbe(const std::string& environment = "") {
    Type("ulimit -c 0; " + environment + " " + kProbe + " --pid-file " + Path("pid") +
         "; echo $? > " + Path("rc.new") + "; stty -a > " + Path("stty") + "; mv " +
         Path("rc.new") + " " + Path("rc"));
    ASSERT_TRUE(Shows("WS41 console probe")) << Screen();
    ASSERT_TRUE(Eventually([&] { return fs::exists(dir / "pid"); }));
  }
  // The probe's exit status, once it has ended.
  std::string ExitStatus() {
    if (!Eventually([&] { return fs::exists(dir / "rc"); })) return "still running";
    return ReadText(dir / "rc");
  }
  pid_t ProbePid() { return std::stoi(ReadText(dir / "pid")); }
  std::string Path(const std::string& name) { return Quote((dir / name).string()); }

  doorkit::testing::TempDir temp{"ws41-console-e2e"};
  fs::path dir = temp.path();

 private:
  std::string server_;
};

// The terminal's normal mode: lines, echo, signal keys, output processing.
void ExpectNormalMode(const std::string& stty) {
  std::istringstream words(stty);
  std::set<std::string> flags{std::istream_iterator<std::string>(words), {}};
  for (const char* flag : {"icanon", "echo", "isig", "opost", "icrnl"})
    EXPECT_TRUE(flags.count(flag)) << flag << " missing from\n" << stty;
}

TEST(ConsoleEndToEnd, TheScreenShowsPcGlyphsAndTheKeysArriveAsPcKeys) {
  Pane pane;
  std::ofstream(pane.dir / "shell") << "#!/bin/sh\nstty -a > " << (pane.dir / "shell-mode") << "\n";
  fs::permissions(pane.dir / "shell", fs::perms::owner_all);
  pane.StartProbe("COMSPEC=" + pane.Path("shell"));

  const std::string screen = pane.Screen();
  EXPECT_EQ(screen.rfind("╔══════", 0), 0u) << "the top row is still on top:\n" << screen;
  EXPECT_NE(screen.find("║ WS41 console probe         ←•♪       ░▒▓█"), std::string::npos);
  EXPECT_NE(screen.find("╚══════"), std::string::npos);
  EXPECT_NE(screen.find("Probe Caller"), std::string::npos);
  // Row 25 down to the bottom-right cell, without scrolling the screen.
  EXPECT_NE(screen.find("[F7-Exit]   [F8-Dos]   [F9-Hangup]   [F10-Chat]■■"), std::string::npos);
  const std::string colours = pane.ScreenWithColours();
  EXPECT_NE(colours.find("\x1b[93mWS41 console probe"), std::string::npos) << "yellow title";
  EXPECT_NE(colours.find("\x1b[44m"), std::string::npos) << "blue frame";
  EXPECT_EQ(pane.Format("#{cursor_flag} #{cursor_x},#{cursor_y}"), "1 0,21\n");

  pane.Keys("F9 F10 C-PPage C-NPage C-Left C-Right Up a");
  for (const char* line : {"key 0 67", "key 0 68", "key 0 132", "key 0 118", "key 0 115",
                           "key 0 116", "key 0 72", "key 97"})
    EXPECT_TRUE(pane.Shows(line)) << line << " missing from\n" << pane.Screen();

  // F8: the shell gets the terminal in its normal mode, and the screen is
  // drawn again afterwards.
  pane.Keys("F8");
  ASSERT_TRUE(pane.Shows("key 0 66")) << pane.Screen();
  ExpectNormalMode(ReadText(pane.dir / "shell-mode"));
  EXPECT_TRUE(pane.Shows("║ WS41 console probe"));
  pane.Keys("Down");
  EXPECT_TRUE(pane.Shows("key 0 80")) << "raw again after the shell";

  pane.Keys("F7");
  EXPECT_EQ(pane.ExitStatus(), "0\n");
  ExpectNormalMode(ReadText(pane.dir / "stty"));
  EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

TEST(ConsoleEndToEnd, SignalsLeaveTheTerminalInItsNormalMode) {
  struct Case {
    const char* name;
    int signal;
    const char* status;
  };
  const Case cases[] = {
      {"terminate: the door's ordinary end", SIGTERM, "0\n"},
      {"hang-up: the door's ordinary end", SIGHUP, "0\n"},
      {"segmentation fault", SIGSEGV, "139\n"},
      {"abort", SIGABRT, "134\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pane pane;
    pane.StartProbe();
    ASSERT_EQ(kill(pane.ProbePid(), c.signal), 0);
    EXPECT_EQ(pane.ExitStatus(), c.status);
    ExpectNormalMode(ReadText(pane.dir / "stty"));
    EXPECT_EQ(pane.Format("#{alternate_on} #{cursor_flag}"), "0 1\n");
  }
}

}  // namespace
