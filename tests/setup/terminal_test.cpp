// ws41cfg typed at in a real terminal: a private tmux server, an 80x25
// window, keys sent one answer at a time and the pane read back.
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "run_program.h"

namespace ws41cfg {
namespace {

class TerminalTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    server = "ws41cfg-test-" + std::to_string(getpid());
  }
  void TearDown() override {
    std::string socket = Tmux("display-message -p '#{socket_path}'");
    Tmux("kill-server");
    if (socket.size() > 1) fs::remove(socket.substr(0, socket.size() - 1));
    ProgramTest::TearDown();
  }

  std::string Tmux(const std::string& args) {
    std::string command = "tmux -L '" + server + "' " + args + " 2>/dev/null";
    std::string output;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) output.append(buffer, n);
      pclose(p);
    }
    return output;
  }

  static std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
  }

  // The shell outlives a Ctrl+C to report the program's exit code.
  void Start() {
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s setup " +
         Quoted("trap : INT; cd '" + dir.string() + "' && '" + kProgram +
                "'; echo EXIT=$?; sleep 60"));
  }

  // The pane as text (with -e, with its colours), the scrolled-off part too.
  std::string Pane(const std::string& flags = "") {
    return Tmux("capture-pane -p -S - " + flags + " -t setup");
  }

  // Waits until the pane's last line that is not empty ends with text.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      std::string pane = Pane();
      while (!pane.empty() && pane.back() == '\n') pane.pop_back();
      std::string last = pane.substr(pane.rfind('\n') + 1);
      while (!last.empty() && last.back() == ' ') last.pop_back();
      std::string want = text;
      while (!want.empty() && want.back() == ' ') want.pop_back();
      if (last.size() >= want.size() &&
          last.compare(last.size() - want.size(), want.size(), want) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "never saw \"" << text << "\" in:\n" << Pane();
    return false;
  }

  void Type(const std::string& text) {
    if (!text.empty()) Tmux("send-keys -t setup -l " + Quoted(text));
  }
  void Key(const std::string& name) { Tmux("send-keys -t setup " + name); }
  void Answer(const std::string& prompt, const std::string& text) {
    if (!WaitFor(prompt)) return;
    Type(text);
    Key("Enter");
  }

  std::string server;
};

TEST_F(TerminalTest, TheSysopTypesTheAnswersAndEditsThemWithBackspace) {
  Start();
  ASSERT_TRUE(WaitFor("Enter the BBS Name: "));
  std::string screen = Pane();
  EXPECT_EQ(screen.substr(0, screen.find("Enter the BBS Name:")),
            "Wallscrawl v4.10 CONFIG MAKER\n\nCreating WS41.CFG (Main Configuration)\n\n");
  std::string colours = Pane("-e");
  EXPECT_NE(colours.find("\x1b[94m\x1b[40mWallscrawl v4.10 CONFIG MAKER"), std::string::npos)
      << colours;
  EXPECT_NE(colours.find("\x1b[95mCreating WS41.CFG"), std::string::npos);
  EXPECT_NE(colours.find("\x1b[97mEnter the BBS Name:"), std::string::npos);

  Type("My BBX");
  Key("BSpace");
  Type("S");
  Key("Enter");
  ASSERT_TRUE(WaitFor("Enter the Sysop's Full Name: "));
  Type("Joe Cafe");
  Key("BSpace");  // over a two-byte character typed in UTF-8 and back
  Type("é");
  Key("BSpace");
  Type("é");
  Key("Enter");
  Answer("Enter the Drop File Directory (end with \\ or /): ", "C:\\BBS\\");
  Answer("7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number: ", "1,");
  Answer("7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number: ", "9");
  Answer("7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number: ", " 2 ");
  Answer("Allow aliases? (0 = off, 1 = on): ", "0");
  Answer("Create RIPscrip screens? (0 = no, 1 = yes): ", "0");
  Answer("Screen type to create (1 = ANSI, 2 = WILDCAT, 3 = PCBOARD): ", "4");
  Answer("Screen type to create (1 = ANSI, 2 = WILDCAT, 3 = PCBOARD): ", "1");
  Answer("Enter Path + Screen Name to create (No dot or extension): ", "C:\\NOWHERE\\AUTO");
  Answer("Enter Path + Screen Name to create (No dot or extension): ", "C:\\TMP\\AUTO");
  Answer("Enter ANSI Screen Extension (no dot): ", "ANS");
  Answer("Enter ASCII Screen Extension (no dot): ", "ASC");
  Answer("Enter your BBSs CLS Code: ", "");
  Answer("Enter your BBSs PAUSE Code: ", "@PAUSE@");
  ASSERT_TRUE(WaitFor("EXIT=0"));

  screen = Pane();
  EXPECT_NE(screen.find("Enter the BBS Name: My BBS\nEnter the Sysop's Full Name: Joe Café\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("Enter number: 1,\nRedo from start\n"
                        "7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number: 9\n"
                        "The door reads drop-file types 1 to 8.\nRedo from start\n"
                        "7 = SFDOORS.DAT, 8 = DOOR32.SYS) - Enter number:  2\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("PCBOARD): 4\nThe door writes screen types 1 (ANSI), 2 (WILDCAT) and 3 "
                        "(PCBOARD).\nRedo from start\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("extension): C:\\NOWHERE\\AUTO\nThe folder /NOWHERE does not exist.\n"
                        "Redo from start\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("\nWriting WS41.DAT\n\nCleaning up temporary files...\nClearing memory...\n"
                        "Returning to your OS...\nEXIT=0"),
            std::string::npos)
      << screen;
  // The sysop's terminal gets its own colours back.
  EXPECT_NE(Pane("-e").find("\x1b[39m\x1b[49mEXIT=0"), std::string::npos) << Pane("-e");

  EXPECT_EQ(ReadFile(dir / "WS41.CFG"), "My BBS\r\nJoe Caf\x82\r\nC:\\BBS\\\r\n 2 \r\n");
  EXPECT_EQ(ReadFile(dir / "ws41.dat"),
            "Joe Caf\x82\r\n 0 \r\n 0 \r\n 1 \r\nC:\\TMP\\AUTO\r\nANS\r\nASC\r\n\r\n@PAUSE@\r\n");
}

TEST_F(TerminalTest, CtrlCMidDialogueGivesTheTerminalItsColoursBack) {
  Start();
  ASSERT_TRUE(WaitFor("Enter the BBS Name: "));
  Type("My BBS");
  Key("C-c");
  ASSERT_TRUE(WaitFor("EXIT=130"));
  EXPECT_NE(Pane("-e").find("\x1b[39m\x1b[49mEXIT=130"), std::string::npos) << Pane("-e");
  EXPECT_EQ(Entries(), std::set<std::string>{});
}

}  // namespace
}  // namespace ws41cfg
