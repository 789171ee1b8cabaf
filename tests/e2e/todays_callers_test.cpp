// Callers with today's terminals, through whole calls of the built door over
// a pty: ESC [2J that leaves the cursor where it was, a colour left behind
// by the BBS, Backspace as DEL, cursor and function keys, plain text, and
// UTF-8. The caller's bytes are checked exactly; the caller's screen, as
// libvterm draws it, is checked against the door's own console in tmux cell
// for cell.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <algorithm>

#include "kit/call/detect_ansi.h"
#include "support/call.h"
#include "support/caller.h"
#include "support/pty_caller.h"
#include "support/tmux.h"
#include "support/vterm_screen.h"

namespace {

using doorkit::testing::Caller;
using doorkit::testing::Cp437AsUtf8;
using doorkit::testing::Eventually;
using doorkit::testing::Line;
using doorkit::testing::PtyCaller;
using doorkit::testing::Quote;
using doorkit::testing::SeenCell;
using doorkit::testing::TempDir;
using doorkit::testing::Tmux;
using doorkit::testing::ValidUtf8;
using doorkit::testing::VtermScreen;

const std::string kDoor = WS41_BINARY_DIR "/door/ws41";
const std::string kQuestion = "Do you wish to change the AutoMessage? Y/N";

// A BBS directory with a caller on COM1 in a graphics mode of DORINFO1.DEF
// (0 plain, 1 ANSI, 2 AVATAR).
struct Bbs {
  explicit Bbs(int mode) {
    dir.Write("WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + dir.path().string() + "/\r\n 1 \r\n");
    dir.Write("ws41.dat",
              "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
    dir.Write("LastMsg.WS4", "Old Timer\r\nold one\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    dir.Write("DORINFO1.DEF",
              "Night Owl BBS\r\nJANE\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n 0\r\nJOE\r\n"
              "CALLER\r\nSpringfield\r\n" +
                  std::to_string(mode) + "\r\n30\r\n45\r\n");
  }
  std::string Dir() const { return dir.path().string(); }
  TempDir dir;
};

// Answers Y, types the given lines (fewer than seven: Enter for the rest),
// each once its label is shown.
void TypeMessage(Caller& caller, const std::vector<std::string>& lines) {
  ASSERT_TRUE(caller.WaitFor(kQuestion)) << testing::PrintToString(caller.Received());
  caller.Send("y");
  for (std::size_t n = 1; n <= 7; ++n) {
    ASSERT_TRUE(caller.WaitFor("Line #" + std::to_string(n) + " ->")) << n;
    caller.Send((n <= lines.size() ? lines[n - 1] : "") + "\r");
  }
}

// "Hello, world" as a caller types it with slips: an arrow, F7, Home in
// three forms and a Backspace that sends DEL.
const std::string kTypedLine =
    "Hel\x1b[Dlo\x1b[18~, wor\x1b[1~x\x7f"
    "ld\x1bOH\x1b[H";

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

std::string Repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

struct ModeBytes {
  const char* name;
  int mode;
  std::string opening;  // up to the question's one-place bar
  std::string line1;    // line 1's label, its bar, the echo and the colour reset
};

const ModeBytes kModes[] = {
    {"ANSI", 1,
     // Black first, then the clear and the cursor home; the character-set
     // probe, which this caller does not answer, on a screen cleared again.
     "\x1b[0;30;40m\x1b[2J\x1b[H\x1b[2J\x1b[H" + std::string(doorkit::kCharsetProbe) +
         "\x1b[1;34;40mWallscrawl v4.10\x1b[1;37;40m\x1b[7;1H" + kQuestion + "\x1b[0;30;40m \x1b[D",
     "\x1b[1;35;40m\x1b[11;1HLine #1 ->\x1b[1;32;0m" + Blanks(60) + "\x1b[60D" +
         "Hello, worx\x1b[D \x1b[D"
         "ld\x1b[0;30;40m"},
    {"AVATAR", 2,
     std::string("\x16\x01\x00\x0c\x16\x0c\x00\x19\x50\x16\x01\x09", 12) +
         "Wallscrawl v4.10\x16\x01\x0f\x16\x08\x07\x01" + kQuestion +
         std::string("\x16\x01\x00\x19 \x01\x16\x05", 8),
     "\x16\x01\x0d\x16\x08\x0b\x01Line #1 ->\x16\x01\x1a\x19 \x3c" + Repeat("\x16\x05", 60) +
         "Hello, worx\x16\x05 \x16\x05"
         "ld" +
         std::string("\x16\x01\x00", 3)},
    // No codes: the rows come as new lines, and there is no bar.
    {"plain", 0, "Wallscrawl v4.10" + Repeat("\r\n", 6) + kQuestion,
     "\r\n\r\nLine #1 ->Hello, worx\b \bld"},
};

TEST(TodaysCallers, EachModesBytesClearHomeAndTakeTheKeysOfTodaysTerminals) {
  for (const ModeBytes& m : kModes) {
    SCOPED_TRACE(m.name);
    Bbs bbs(m.mode);
    Caller caller(bbs.Dir(), Line::SerialPty, {"WS41.CFG"});
    TypeMessage(caller, {kTypedLine});
    ASSERT_EQ(caller.Exit(10), 0) << bbs.dir.Read("door.err");
    const std::string& got = caller.Received();
    EXPECT_EQ(got.substr(0, m.opening.size()), m.opening);
    EXPECT_NE(got.find(m.line1), std::string::npos) << testing::PrintToString(got);
    EXPECT_NE(bbs.dir.Read("AUTO.ASC").find("announced:\r\n\r\nHello, world\r\n\r\n"),
              std::string::npos);
    if (m.mode != 0) continue;
    std::string labels;
    for (int n = 2; n <= 7; ++n) labels += "\r\nLine #" + std::to_string(n) + " ->";
    EXPECT_EQ(got, m.opening + "y\r\n\r\nYou have up to 60 chars/line and 7 lines" + m.line1 +
                       labels + "\r\n\r\nSaving... Please wait...");
  }
}

// The same call twice: a terminal that reads code page 437 typing code page
// 437 (the CP437 word: no test), and one with the UTF8 word typing UTF-8. The second stream is the
// first, character for character, in UTF-8; the files are alike, in code
// page 437. A character code page 437 lacks (the euro) is dropped.
TEST(TodaysCallers, AUtf8CallerGetsTheSameCallInUtf8) {
  struct Run {
    std::vector<std::string> args, lines;
  } runs[] = {
      {{"WS41.CFG", "cp437"}, {"caf\x82 \xb0\xb1\xb2", "xy"}},
      {{"WS41.CFG", "utf8"},
       {"caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93", "x\xe2\x82\xacy"}},
  };
  std::string stream[2], ansi[2], asc[2], store[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Bbs bbs(1);
    Caller caller(bbs.Dir(), Line::SerialPty, runs[i].args);
    TypeMessage(caller, runs[i].lines);
    ASSERT_EQ(caller.Exit(10), 0) << bbs.dir.Read("door.err");
    stream[i] = caller.Received();
    ansi[i] = bbs.dir.Read("AUTO.ANS");
    asc[i] = bbs.dir.Read("AUTO.ASC");
    store[i] = bbs.dir.Read("LastMsg.WS4");
  }
  EXPECT_TRUE(ValidUtf8(stream[1]));
  EXPECT_EQ(stream[1], Cp437AsUtf8(stream[0]));
  EXPECT_NE(stream[0], stream[1]);
  EXPECT_NE(asc[1].find("announced:\r\n\r\ncaf\x82 \xb0\xb1\xb2\r\nxy\r\n"), std::string::npos);
  EXPECT_EQ(ansi[1], ansi[0]);
  EXPECT_EQ(asc[1], asc[0]);
  EXPECT_EQ(store[1], store[0]);
}

// The door's console as the sysop's terminal shows it: tmux's capture of
// the pane, colours included, drawn again by libvterm. A door that ended
// left its screen one row up, the shell's prompt below it: the capture then
// starts a row back in the pane's history.
struct Console {
  explicit Console(Tmux& tmux, bool ended = false) : screen(25, 80, VtermScreen::Reads::Utf8) {
    std::string capture =
        tmux.Tmux_(ended ? "capture-pane -p -e -N -S -1 -E 22 -t 0" : "capture-pane -p -e -N -t 0");
    std::string text;
    for (char ch : capture) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    screen.Feed(text.substr(0, text.rfind("\r\n")));
  }
  VtermScreen screen;
};

// What the BBS left on the caller's terminal: text, and the cursor in the
// middle of the screen in yellow on blue.
const std::string kLeftByTheBbs = "Night Owl BBS\r\n\x1b[1;33;44mDoors menu\r\n\r\nSelect a door: ";

// The caller's terminal as libvterm draws what it was sent, beside the
// door's console: Same expects rows 1-23 equal cell for cell.
struct Mirror {
  // A terminal of rows rows that answers the door's requests when told to.
  Mirror(PtyCaller& caller, Tmux& tmux, int mode, bool utf8, int rows = 24, bool answers = false)
      : caller(caller),
        tmux(tmux),
        terminal(rows, 80, utf8 ? VtermScreen::Reads::Utf8 : VtermScreen::Reads::Cp437),
        rows(rows),
        answers(answers) {
    // A plain caller's screen has no codes to clear it: it starts empty.
    if (mode != 0) terminal.Feed(kLeftByTheBbs);
  }
  // Draws what came; an answering terminal answers.
  void Look() {
    const std::string& got = caller.Received();
    terminal.Feed(std::string_view(got).substr(fed));
    fed = got.size();
    const std::string said = terminal.Answers();
    if (answers) caller.Type(said);
  }
  void Same(const char* when) {
    SCOPED_TRACE(when);
    int row = 0, col = 0;
    const bool equal = Eventually(
        [&] {
          Look();
          Console console(tmux, ended);
          for (row = 1; row <= std::min(rows, 23); ++row)
            for (col = 1; col <= 80; ++col)
              if (!(terminal.At(row, col) == console.screen.At(row, col))) return false;
          return true;
        },
        5);
    EXPECT_TRUE(equal) << "first difference at " << row << "," << col
                       << "\ncaller:  " << terminal.Row(row)
                       << "\nconsole: " << Console(tmux, ended).screen.Row(row);
  }
  PtyCaller& caller;
  Tmux& tmux;
  VtermScreen terminal;
  int rows;
  bool answers;
  std::size_t fed = 0;
  bool ended = false;
};

struct ScreenCase {
  const char* name;
  int mode;
  bool utf8;
  std::string line;  // line 1 as the caller types it
};

// The caller's rows 1-23 are the console's cell for cell: at the question,
// after a chat and at the end of the call.
TEST(TodaysCallers, TheCallersScreenIsTheConsolesCellForCell) {
  const ScreenCase cases[] = {
      {"ANSI, a code page 437 terminal", 1, false, kTypedLine + "caf\x82 \xb0\xb1\xb2"},
      {"ANSI, a UTF-8 terminal", 1, true,
       kTypedLine + "caf\xc3\xa9 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93"},
      {"plain", 0, false, kTypedLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bbs bbs(c.mode);
    PtyCaller caller;
    // The shell stays after the door, so that its last screen stays in view
    // as it is.
    Tmux tmux(bbs.Dir(), "WS41_COM1=" + Quote(caller.slave) + " " + Quote(kDoor) + " WS41.CFG" +
                             (c.utf8 ? " UTF8" : "") +
                             " 2> door.err; echo $? > door.status; sleep 30");
    Mirror mirror(caller, tmux, c.mode, c.utf8);
    auto same = [&](const char* when) { mirror.Same(when); };

    ASSERT_TRUE(tmux.WaitFor(kQuestion)) << tmux.Screen();
    same("at the question");
    if (c.mode != 0) {
      tmux.Keys("F10");
      ASSERT_TRUE(tmux.WaitFor("^G-Beep ^C-Clear Window")) << tmux.Screen();
      caller.Type(
          "hello sysop\x1b[A\x7f"
          "p\x1b");
      ASSERT_TRUE(tmux.WaitFor("hello sysop")) << tmux.Screen();
      tmux.Keys("'hi caller'", true);
      ASSERT_TRUE(tmux.WaitFor("hi caller")) << tmux.Screen();
      same("in the chat");
      tmux.Keys("Escape");
      ASSERT_TRUE(tmux.WaitFor(kQuestion)) << tmux.Screen();
      same("after the chat");
    }
    caller.Type("y");
    ASSERT_TRUE(tmux.WaitFor("Line #1 ->")) << tmux.Screen();
    caller.Type(c.line + "\r\r\r\r\r\r\r");
    ASSERT_TRUE(Eventually([&] { return !bbs.dir.Read("door.status").empty(); })) << tmux.Screen();
    EXPECT_EQ(bbs.dir.Read("door.status"), "0\n") << bbs.dir.Read("door.err");
    mirror.ended = true;
    same("at the end");
  }
}

// A call in the given mode on a pty, its console in tmux, with the chat
// opened at the question by the sysop's F10.
struct ChatCall {
  explicit ChatCall(int mode)
      : bbs(mode),
        tmux(bbs.Dir(), "WS41_COM1=" + Quote(caller.slave) + " " + Quote(kDoor) +
                            " WS41.CFG 2> door.err; echo $? > door.status; sleep 30"),
        mirror(caller, tmux, mode, false) {}
  bool Opened() {
    if (!tmux.WaitFor(kQuestion)) return false;
    tmux.Keys("F10");
    return true;
  }
  Bbs bbs;
  PtyCaller caller;
  Tmux tmux;
  Mirror mirror;
};

// libvterm keeps its cursor on column 80 after the 80th character until the
// next one comes, as xterm and GNU screen do: a chat row typed to the edge
// keeps its last character, and the caller's screen is the console's.
TEST(TodaysCallers, AChatRowTypedToColumn80KeepsItsLastCharacter) {
  ChatCall call(1);
  PtyCaller& caller = call.caller;
  Tmux& tmux = call.tmux;
  Mirror& mirror = call.mirror;
  ASSERT_TRUE(call.Opened()) << tmux.Screen();
  ASSERT_TRUE(tmux.WaitFor("^G-Beep ^C-Clear Window")) << tmux.Screen();
  const std::string row = std::string(79, 'x') + "Z";
  caller.Type(row + "next");
  ASSERT_TRUE(tmux.WaitFor("next")) << tmux.Screen();
  mirror.Same("with the row full");
  EXPECT_EQ(mirror.terminal.Row(2), row);
  EXPECT_EQ(mirror.terminal.Row(3).substr(0, 5), "next ");
  tmux.Keys("'hello'", true);
  ASSERT_TRUE(tmux.WaitFor("hello")) << tmux.Screen();
  caller.Type(std::string(75, 'y') + "Q");
  ASSERT_TRUE(Eventually([&] { return caller.Received().find("Q") != std::string::npos; }));
  mirror.Same("with the second row full");
  EXPECT_EQ(mirror.terminal.Row(3), "next" + std::string(75, 'y') + "Q");
}

// A plain caller's chat reads as a conversation, on the caller's screen and
// on the console alike, and the stream carries no code at all.
TEST(TodaysCallers, APlainChatIsAConversation) {
  ChatCall call(0);
  Bbs& bbs = call.bbs;
  PtyCaller& caller = call.caller;
  Tmux& tmux = call.tmux;
  Mirror& mirror = call.mirror;
  ASSERT_TRUE(call.Opened()) << tmux.Screen();
  // The sysop speaks first: a plain chat shows nothing as it opens, and keys
  // the caller typed before the door read F10 would answer the question.
  tmux.Keys("'hi caller'", true);
  ASSERT_TRUE(tmux.WaitFor("Sysop: hi caller")) << tmux.Screen();
  caller.Type("hello sysop");
  ASSERT_TRUE(tmux.WaitFor("JOE: hello sysop")) << tmux.Screen();
  tmux.Keys("' again'", true);
  ASSERT_TRUE(tmux.WaitFor("Sysop:  again")) << tmux.Screen();
  mirror.Same("in the chat");
  // The sysop answers for the caller: the chat's end and the answer come in
  // this order on the console's line.
  tmux.Keys("Escape");
  tmux.Keys("y");
  ASSERT_TRUE(tmux.WaitFor("Line #1 ->")) << tmux.Screen();
  caller.Type("typed after the chat\r\r\r\r\r\r\r");
  ASSERT_TRUE(Eventually([&] { return !bbs.dir.Read("door.status").empty(); })) << tmux.Screen();
  EXPECT_EQ(bbs.dir.Read("door.status"), "0\n") << bbs.dir.Read("door.err");

  const std::string& got = caller.Received();
  EXPECT_EQ(got.find('\x1b'), std::string::npos) << testing::PrintToString(got);
  // After the chat the question comes back on a line of its own.
  const std::size_t chat = got.find(kQuestion) + kQuestion.size();
  EXPECT_EQ(got.substr(chat, got.find("You have up to") - chat),
            "\r\nSysop: hi caller\r\nJOE: hello sysop\r\nSysop:  again\r\n" + kQuestion + "y");
  EXPECT_NE(bbs.dir.Read("LastMsg.WS4").find("typed after the chat"), std::string::npos);
}

}  // namespace

namespace {

// A caller's pty of 80x22, its terminal answering the door (UTF-8): the
// chat's frame and both panes in the 22 rows, the caller's rows the
// console's cell for cell, and the row past the frame left alone.
TEST(TodaysCallers, ACallerOf22RowsHasTheWholeChat) {
  Bbs bbs(1);
  PtyCaller caller;
  {
    const int fd = open(caller.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const winsize size{22, 80, 0, 0};
    ASSERT_EQ(ioctl(fd, TIOCSWINSZ, &size), 0);
    close(fd);
  }
  Tmux tmux(bbs.Dir(), "WS41_COM1=" + Quote(caller.slave) + " " + Quote(kDoor) +
                           " WS41.CFG 2> door.err; echo $? > door.status; sleep 30");
  Mirror mirror(caller, tmux, 1, true, 22, true);
  ASSERT_TRUE(tmux.WaitFor(kQuestion)) << tmux.Screen();
  // The terminal's answer turns the call to UTF-8: the question drawn again.
  ASSERT_TRUE(Eventually([&] {
    mirror.Look();
    const std::string& got = caller.Received();
    return got.find(kQuestion) != got.rfind(kQuestion);
  }));
  tmux.Keys("F10");
  ASSERT_TRUE(tmux.WaitFor("^G-Beep ^C-Clear Window")) << tmux.Screen();
  caller.Type("hello sysop");
  ASSERT_TRUE(tmux.WaitFor("hello sysop")) << tmux.Screen();
  for (int n = 1; n <= 10; ++n) tmux.Keys("'line " + std::to_string(n) + "' Enter");
  ASSERT_TRUE(tmux.WaitFor("line 10")) << tmux.Screen();
  mirror.Same("in the chat");
  const VtermScreen& terminal = mirror.terminal;
  for (int rule : {1, 11, 21}) EXPECT_EQ(terminal.At(rule, 1).ch, U'\u2550') << rule;
  EXPECT_EQ(terminal.Row(21).substr(4, 14), "? Jane Sysop ?");
  EXPECT_EQ(terminal.At(21, 80).ch, U'\u2550');
  EXPECT_EQ(terminal.Row(2).substr(0, 11), "hello sysop");
  EXPECT_EQ(terminal.Row(22), std::string(80, ' '));
  tmux.Keys("Escape");
  ASSERT_TRUE(tmux.WaitFor(kQuestion)) << tmux.Screen();
}

}  // namespace
