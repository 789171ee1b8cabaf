#include "kit/platform/linux_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kit/codecs/cp437.h"

namespace doorkit {
namespace {

// A pty pair: the console's terminal is the slave, the test reads the
// master. A full draw is larger than the pty's buffer, so a thread keeps
// reading while the console writes.
class Pty {
 public:
  explicit Pty(int rows = 25, int cols = 80, bool reading = true) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    Resize(rows, cols);
    if (reading) reader_ = std::thread([this] { Read(); });
  }
  ~Pty() {
    HangUp();
    if (slave >= 0) close(slave);
  }
  void HangUp() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master >= 0) close(master);
    master = -1;
  }
  void Resize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
  }
  // Everything the console has written since the last call.
  std::string Output() {
    if (!reader_.joinable()) {
      std::string out;
      while (ReadSome(out)) {
      }
      return out;
    }
    std::size_t seen = SIZE_MAX;
    for (;;) {  // until the console has stopped writing
      usleep(30000);
      std::lock_guard lock(mutex_);
      if (output_.size() == seen) return std::exchange(output_, {});
      seen = output_.size();
    }
  }
  void Type(std::string_view bytes) {
    (void)!write(master, bytes.data(), bytes.size());
    usleep(20000);  // through the line discipline
  }
  termios Mode() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  int master = -1, slave = -1;

 private:
  bool ReadSome(std::string& out) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) return false;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    out.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  void Read() {
    while (!stop_) {
      std::string got;
      if (!ReadSome(got)) continue;
      std::lock_guard lock(mutex_);
      output_ += got;
    }
  }
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

std::unique_ptr<SysopConsole> OpenOn(Pty& pty) {
  std::string why;
  auto console = SysopConsole::Open(pty.slave, pty.slave, why);
  EXPECT_NE(console, nullptr) << why;
  return console;
}

// The sysop's terminal as the tests see it: it understands only what the
// console may send (cursor moves, colours, clears, cursor and mode
// switches) and UTF-8 glyphs; any other byte or sequence is an error.
class ModelTerminal {
 public:
  ModelTerminal(int rows = 25, int cols = 80) : rows_(rows), cols_(cols) {
    for (int a = 0; a < 256; ++a) attrOfSgr_[SgrForAttribute(static_cast<std::uint8_t>(a))] = a;
    Clear();
  }
  void Apply(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }
  char32_t Glyph(int row, int col) const { return glyphs_[Index(row, col)]; }
  int Attr(int row, int col) const { return attrs_[Index(row, col)]; }
  bool cursorVisible = false;
  int row = 1, col = 1;
  std::vector<std::string> errors;

 private:
  int Index(int r, int c) const { return (r - 1) * cols_ + (c - 1); }
  void Clear() {
    glyphs_.assign(rows_ * cols_, U'?');
    attrs_.assign(rows_ * cols_, -1);
  }
  std::size_t Step(std::string_view b, std::size_t i) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == 0x1b) return Sequence(b, i);
    if (c < 0x20 || c == 0x7f) {
      errors.push_back("control byte " + std::to_string(c));
      return i + 1;
    }
    int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? c : c & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) cp = cp << 6 | (static_cast<unsigned char>(b[i + k]) & 0x3F);
    Put(cp);
    return i + length;
  }
  void Put(char32_t cp) {
    if (row > rows_ || col > cols_) {
      errors.push_back("glyph outside the terminal");
      return;
    }
    glyphs_[Index(row, col)] = cp;
    attrs_[Index(row, col)] = attr_;
    if (col < cols_) ++col;  // auto-wrap is off: the last column is written over
  }
  std::size_t Sequence(std::string_view b, std::size_t i) {
    std::size_t end = i + 2;
    while (end < b.size() && !(b[end] >= 0x40 && b[end] <= 0x7e)) ++end;
    const std::string seq(b.substr(i, end - i + 1));
    const std::string params = seq.substr(2, seq.size() - 3);
    switch (seq.back()) {
      case 'H': std::sscanf(params.c_str(), "%d;%d", &row, &col); break;
      case 'm':
        if (attrOfSgr_.count(seq)) attr_ = attrOfSgr_[seq];
        else if (seq != "\x1b[0m") errors.push_back("colour " + params);
        break;
      case 'J': Clear(); break;
      case 'h':
      case 'l':
        if (params == "?25") cursorVisible = seq.back() == 'h';
        else if (params != "?1049" && params != "?7") errors.push_back("mode " + params);
        break;
      default: errors.push_back("sequence " + seq.substr(1));
    }
    return end + 1;
  }
  int rows_, cols_;
  std::vector<char32_t> glyphs_;
  std::vector<int> attrs_;
  int attr_ = -1;
  std::map<std::string, int> attrOfSgr_;
};

// Every character value in many colours, the status rows and the
// bottom-right cell included.
PcScreen Patterned() {
  PcScreen screen;
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      const int i = (r - 1) * kScreenCols + (c - 1);
      screen.Put(r, c, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7 / 3));
    }
  return screen;
}

void ExpectShows(const ModelTerminal& term, const PcScreen& screen, int rows, int cols) {
  EXPECT_TRUE(term.errors.empty()) << term.errors.front();
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const Cell cell = screen.At(r, c);
      ASSERT_EQ(term.Glyph(r, c), Cp437ToUnicode(CellChar(cell))) << r << "," << c;
      ASSERT_EQ(term.Attr(r, c), CellAttr(cell)) << r << "," << c;
    }
}

TEST(SysopConsoleTest, RawModeIsSetAndPutBackHoweverTheConsoleEnds) {
  struct Case {
    const char* name;
    void (*end)(std::unique_ptr<SysopConsole>&);
  };
  const Case cases[] = {
      {"close", [](std::unique_ptr<SysopConsole>& c) { c->Close(); }},
      {"destructor", [](std::unique_ptr<SysopConsole>& c) { c.reset(); }},
      {"exception unwinding",
       [](std::unique_ptr<SysopConsole>& c) {
         try {
           auto owned = std::move(c);
           throw std::runtime_error("door failed");
         } catch (const std::runtime_error&) {
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    const termios before = pty.Mode();
    auto console = OpenOn(pty);
    const termios raw = pty.Mode();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(pty.Output().rfind("\x1b[?7l", 0), 0u) << "auto-wrap off first";
    c.end(console);
    EXPECT_TRUE(SameMode(pty.Mode(), before));
    const std::string out = pty.Output();
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(out.find("\x1b[?7h"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H\r\n"))
        << "the terminal's own colours, and a new line below the last screen";
  }
}

TEST(SysopConsoleTest, FatalSignalsPutTheTerminalBackAndStillKill) {
  for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(strsignal(sig));
    Pty pty(25, 80, /*reading=*/false);  // no thread across the fork
    const termios before = pty.Mode();
    const pid_t child = fork();
    if (child == 0) {
      std::string why;
      auto console = SysopConsole::Open(pty.slave, pty.slave, why);
      raise(sig);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(SameMode(pty.Mode(), before));
    const std::string out = pty.Output();
    EXPECT_TRUE(out.ends_with("\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H\r\n")) << "as on any other end";
  }
}

TEST(SysopConsoleTest, WhatIsNotATerminalGivesNoConsole) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string why;
  EXPECT_EQ(SysopConsole::Open(fds[0], fds[1], why), nullptr);
  EXPECT_NE(why.find("not a terminal"), std::string::npos);
  close(fds[0]);
  close(fds[1]);
  why.clear();
  EXPECT_EQ(OpenSysopConsole(true, why), nullptr) << "standard streams are the caller's";
  EXPECT_NE(why.find("caller"), std::string::npos);
}

TEST(SysopConsoleTest, EveryCellIsDrawnAsItsGlyphInItsColours) {
  Pty pty;
  auto console = OpenOn(pty);
  const PcScreen screen = Patterned();
  console->Draw(screen);
  ModelTerminal term;
  term.Apply(pty.Output());
  ExpectShows(term, screen, 25, 80);
}

TEST(SysopConsoleTest, AControlByteInACellReachesTheTerminalOnlyAsAGlyph) {
  Pty pty;
  auto console = OpenOn(pty);
  PcScreen screen;
  console->Draw(screen);
  pty.Output();
  screen.Put(3, 4, 0x0d, 0x1e);  // CR in yellow on blue
  screen.Put(3, 5, 0x1b, 0x1e);  // ESC
  screen.Put(3, 6, 0x07, 0x1e);  // BEL
  screen.Put(3, 7, 0xc9, 0x8c);  // a box corner in blinking light red
  console->Draw(screen);
  EXPECT_EQ(pty.Output(),
            "\x1b[?25l\x1b[3;4H\x1b[0;93;44m\xe2\x99\xaa\xe2\x86\x90\xe2\x80\xa2"
            "\x1b[0;91;40;5m\xe2\x95\x94\x1b[1;1H\x1b[?25h");
}

TEST(SysopConsoleTest, OnlyWhatChangedIsDrawnAndNothingWhenNothingDid) {
  Pty pty;
  auto console = OpenOn(pty);
  PcScreen screen = Patterned();
  console->Draw(screen);
  pty.Output();
  console->Draw(screen);
  EXPECT_EQ(pty.Output(), "");

  screen.Put(12, 40, 'x', 0x07);
  screen.Put(25, 80, 'y', 0x70);  // the bottom-right cell, without scrolling
  console->Draw(screen);
  const std::string out = pty.Output();
  EXPECT_LT(out.size(), 60u);
  ModelTerminal term;
  term.Apply(std::string("\x1b[2J"));
  term.Apply(out);
  EXPECT_TRUE(term.errors.empty());
  EXPECT_EQ(term.Glyph(12, 40), U'x');
  EXPECT_EQ(term.Glyph(25, 80), U'y');
  EXPECT_EQ(term.Glyph(12, 39), U'?') << "an unchanged cell was drawn again";
}

TEST(SysopConsoleTest, TheHardwareCursorFollowsTheScreen) {
  Pty pty;
  auto console = OpenOn(pty);
  PcScreen screen;
  screen.PlaceCursor(5, 10);
  console->Draw(screen);
  ModelTerminal term;
  term.Apply(pty.Output());
  EXPECT_TRUE(term.cursorVisible);
  EXPECT_EQ(term.row, 5);
  EXPECT_EQ(term.col, 10);

  screen.ShowCursor(false);
  console->Draw(screen);
  EXPECT_EQ(pty.Output(), "\x1b[?25l");
  screen.ShowCursor(true);
  screen.PlaceCursor(24, 1);
  console->Draw(screen);
  EXPECT_EQ(pty.Output(), "\x1b[24;1H\x1b[?25h");
}

// A terminal row against the screen row it shows.
void ExpectLine(const ModelTerminal& term, int line, const PcScreen& screen, int row) {
  for (int c = 1; c <= kScreenCols; ++c) {
    const Cell cell = screen.At(row, c);
    ASSERT_EQ(term.Glyph(line, c), Cp437ToUnicode(CellChar(cell)))
        << "line " << line << " row " << row << "," << c;
    ASSERT_EQ(term.Attr(line, c), CellAttr(cell)) << "line " << line << " row " << row << "," << c;
  }
}

std::u32string Text(const ModelTerminal& term, int line, int cols) {
  std::u32string text;
  for (int c = 1; c <= cols; ++c) text += term.Glyph(line, c);
  return text;
}

// At 80x24 both status rows stay whole and the window shows 22 of its 23
// rows, moved up by one while the cursor is on its last row; a smaller
// terminal gets a note on the size needed; each change redraws everything.
TEST(SysopConsoleTest, TwentyFourRowsKeepTheStatusRowsAndFewerGetANote) {
  Pty pty(24, 80);
  auto console = OpenOn(pty);
  PcScreen screen = Patterned();
  struct Case {
    const char* name;
    int cursorRow, firstRow, cursorLine;
  };
  const Case cases[] = {
      {"cursor in the window", 5, 1, 5},
      {"cursor on the window's last row", 23, 2, 22},
      {"cursor on the status line", 24, 1, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen.PlaceCursor(c.cursorRow, 10);
    console->Draw(screen);
    ModelTerminal term(24, 80);
    term.Apply(std::string("\x1b[2J") + pty.Output());
    EXPECT_TRUE(term.errors.empty()) << term.errors.front();
    for (int line = 1; line <= 22; ++line) ExpectLine(term, line, screen, c.firstRow + line - 1);
    ExpectLine(term, 23, screen, 24);
    ExpectLine(term, 24, screen, 25);
    EXPECT_TRUE(term.cursorVisible);
    EXPECT_EQ(term.row, c.cursorLine);
    EXPECT_EQ(term.col, 10);
  }

  pty.Resize(20, 60);
  console->Draw(screen);
  ModelTerminal small(20, 60);
  small.Apply(pty.Output());
  EXPECT_TRUE(small.errors.empty()) << small.errors.front();
  EXPECT_EQ(Text(small, 1, 57), U"The console needs 80x24 or more; this terminal is 60x20.?");
  EXPECT_EQ(Text(small, 2, 3), U"???") << "nothing of the screen";
  EXPECT_FALSE(small.cursorVisible);
  console->Draw(screen);
  EXPECT_EQ(pty.Output(), "") << "the note is drawn once";

  pty.Resize(25, 80);
  console->Draw(screen);
  ModelTerminal full;
  full.Apply(pty.Output());
  ExpectShows(full, screen, 25, 80);
}

TEST(SysopConsoleTest, SuspendGivesTheNormalModeAndResumeRedrawsEverything) {
  Pty pty;
  const termios before = pty.Mode();
  auto console = OpenOn(pty);
  const PcScreen screen = Patterned();
  console->Draw(screen);
  console->Suspend();
  EXPECT_TRUE(SameMode(pty.Mode(), before));
  console->Draw(screen);
  pty.Output();
  console->Resume();
  EXPECT_EQ(pty.Mode().c_lflag & ICANON, 0u);
  console->Draw(screen);
  ModelTerminal term;
  term.Apply(pty.Output());
  ExpectShows(term, screen, 25, 80);
}

// The next key, allowing the typed bytes time to come through the pty.
std::string NextKey(Keyboard& keyboard) {
  std::string key;
  for (int i = 0; i < 200 && key.empty(); ++i) {
    key = keyboard.ReadKey();
    if (key.empty()) usleep(10000);
  }
  return key;
}

TEST(ConsoleKeyboardTest, TerminalBytesBecomePcKeysOneAtATime) {
  Pty pty;
  auto console = OpenOn(pty);
  ConsoleKeyboard keyboard(*console);
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.MillisUntilKey(), -1);
  pty.Type("\x1b[18~q\xc3\xa9\x03");
  EXPECT_EQ(NextKey(keyboard), std::string("\0A", 2));
  EXPECT_EQ(keyboard.MillisUntilKey(), 0);
  EXPECT_EQ(keyboard.ReadKey(), "q");
  EXPECT_EQ(keyboard.ReadKey(), "\x82");
  EXPECT_EQ(keyboard.ReadKey(), "\x03") << "Ctrl+C is a key";
  EXPECT_EQ(keyboard.ReadKey(), "");
}

TEST(ConsoleKeyboardTest, ALoneEscArrivesAfterItsWait) {
  Pty pty;
  auto console = OpenOn(pty);
  ConsoleKeyboard keyboard(*console);
  pty.Type("\x1b");
  EXPECT_EQ(keyboard.ReadKey(), "") << "the ESC may begin a sequence";
  EXPECT_GE(keyboard.MillisUntilKey(), 0) << "a key is on its way";
  EXPECT_EQ(NextKey(keyboard), "\x1b");
}

TEST(ConsoleKeyboardTest, AHungUpTerminalIsNoLongerWaitedOn) {
  Pty pty;
  auto console = OpenOn(pty);
  ConsoleKeyboard keyboard(*console);
  pty.HangUp();
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(console->InputDescriptor(), -1);
}

}  // namespace
}  // namespace doorkit
