#include "kit/platform/linux_console.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "kit/codecs/cp437.h"
#include "kit/platform/signals.h"

namespace doorkit {

namespace {

// No auto-wrap (so the bottom-right cell never scrolls), cursor hidden until
// the first draw places it. No alternate screen: as on the PC's monitor, the
// door's last screen stays in view when it ends, in the terminal's own
// colours again, with the cursor on a new line below it for whatever the
// shell or the BBS shows next (however the door ended, a fatal signal too).
constexpr char kEnterSequence[] = "\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[25;1H\r\n";
// The sysop's shell starts on a clean screen.
constexpr char kClearForShell[] = "\x1b[2J\x1b[H";
constexpr std::string_view kHideCursor = "\x1b[?25l";

// Unchanged cells between two changed ones that are cheaper to write again
// than to jump over with a cursor move.
constexpr int kJoinGap = 4;

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kFatalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// What a fatal-signal handler needs to put the terminal back. A handler can
// reach only static state; this is all of it, for the one open console.
struct FatalRestore {
  volatile sig_atomic_t armed = 0;
  int inFd = -1, outFd = -1;
  termios saved{};
  const void* owner = nullptr;  // the console it belongs to
  struct sigaction previous[kFatalCount] {};
};
FatalRestore fatal;

void OnFatalSignal(int sig) {
  if (fatal.armed) {
    fatal.armed = 0;
    (void)!write(fatal.outFd, kLeaveSequence, sizeof kLeaveSequence - 1);
    tcsetattr(fatal.inFd, TCSANOW, &fatal.saved);
  }
  // Die as the signal would have had it: with the handler that was there
  // before, or the default.
  for (int i = 0; i < kFatalCount; ++i) {
    if (kFatalSignals[i] != sig) continue;
    struct sigaction before = fatal.previous[i];
    if (before.sa_handler == SIG_IGN) before.sa_handler = SIG_DFL;
    sigaction(sig, &before, nullptr);
  }
  raise(sig);
}

void ArmFatalRestore(const void* owner, int inFd, int outFd, const termios& saved) {
  const bool installed = fatal.owner != nullptr;
  fatal.armed = 0;
  fatal.inFd = inFd;
  fatal.outFd = outFd;
  fatal.saved = saved;
  fatal.owner = owner;
  if (!installed) {
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &sa, &fatal.previous[i]);
  }
  fatal.armed = 1;
}

void DisarmFatalRestore(const void* owner) {
  if (fatal.owner != owner) return;  // a newer console took the handler over
  fatal.armed = 0;
  fatal.owner = nullptr;
  for (int i = 0; i < kFatalCount; ++i) sigaction(kFatalSignals[i], &fatal.previous[i], nullptr);
}

// A resize of the sysop's terminal wakes the door's wait, so that the screen
// is drawn again at its new size at once rather than at the next minute
// tick: the handler writes to a pipe the wait watches (a handler reaches only
// static state). SA_RESTART, so that no other call the door is in fails.
int resizePipe[2] = {-1, -1};

void OnResize(int) {
  const int saved = errno;
  char b = 1;
  (void)!write(resizePipe[1], &b, 1);
  errno = saved;
}

void WatchResizes() {
  if (resizePipe[0] >= 0) return;
  if (pipe2(resizePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    resizePipe[0] = resizePipe[1] = -1;
    return;
  }
  struct sigaction sa {};
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);
}

void TakeResizes() {
  char buffer[64];
  while (resizePipe[0] >= 0 && read(resizePipe[0], buffer, sizeof buffer) > 0) {
  }
}

termios RawFrom(const termios& normal) {
  termios raw = normal;
  // Ctrl+C, Ctrl+S and Ctrl+Z are keys for the door, not for the terminal.
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // Reads never wait: the door's own wait is a poll.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// A shell with job control may leave the terminal to its own process group;
// the door takes it back, or its reads and mode changes would stop it.
void ReclaimForeground(int fd) {
  const pid_t ours = getpgrp();
  const pid_t holder = tcgetpgrp(fd);
  if (holder < 0 || holder == ours) return;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(fd, ours);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

}  // namespace

KeyDecoder::Millis MonotonicMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<KeyDecoder::Millis>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::unique_ptr<SysopConsole> SysopConsole::Open(int inFd, int outFd, std::string& why) {
  if (!isatty(inFd) || !isatty(outFd)) {
    why = "the sysop's terminal: descriptor " + std::to_string(isatty(inFd) ? outFd : inFd) +
          " is not a terminal";
    return nullptr;
  }
  std::unique_ptr<SysopConsole> console(new SysopConsole(inFd, outFd));
  if (tcgetattr(inFd, console->saved_.get()) != 0 || !console->Enter()) {
    why = std::string("the sysop's terminal: ") + std::strerror(errno);
    return nullptr;
  }
  console->open_ = true;
  int kbType = 0;
  console->linuxConsole_ = ioctl(inFd, KDGKBTYPE, &kbType) == 0;
  ArmFatalRestore(console.get(), inFd, outFd, *console->saved_);
  WatchResizes();
  return console;
}

SysopConsole::SysopConsole(int inFd, int outFd)
    : in_(inFd), out_(outFd), saved_(std::make_unique<termios>()) {}

SysopConsole::~SysopConsole() { Close(); }

void SysopConsole::Close() {
  if (!open_) return;
  if (!suspended_) Leave();
  DisarmFatalRestore(this);
  open_ = false;
  usable_ = false;
}

bool SysopConsole::Enter() {
  const termios raw = RawFrom(*saved_);
  usable_ = tcsetattr(in_, TCSADRAIN, &raw) == 0;
  if (!usable_) return false;
  WriteAll(kEnterSequence);
  redrawAll_ = true;
  return true;
}

void SysopConsole::Leave() {
  // Written even after a hang-up: harmless, and the terminal may be back.
  // No waiting for output to drain: a stuck terminal must not hold the
  // door's end.
  (void)!write(out_, kLeaveSequence, sizeof kLeaveSequence - 1);
  tcsetattr(in_, TCSANOW, saved_.get());
}

void SysopConsole::Suspend() {
  if (!open_ || suspended_) return;
  Leave();
  (void)!write(out_, kClearForShell, sizeof kClearForShell - 1);
  suspended_ = true;
}

void SysopConsole::Resume() {
  if (!open_ || !suspended_) return;
  suspended_ = false;
  ReclaimForeground(in_);
  Enter();
}

void SysopConsole::Bell() {
  if (usable_ && !suspended_) WriteAll("\a");
}

void SysopConsole::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (usable_ && done < bytes.size()) {
    const ssize_t n = write(out_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{out_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      MarkGone();
    }
  }
}

std::string SysopConsole::ReadAvailable() {
  std::string bytes;
  while (usable_ && !suspended_) {
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) break;
    if (p.revents & (POLLERR | POLLNVAL)) {
      MarkGone();
      break;
    }
    char buffer[512];
    const ssize_t n = read(in_, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) MarkGone();  // hung up
    break;
  }
  return bytes;
}

bool SysopConsole::CtrlHeld() const {
  if (!linuxConsole_ || !usable_) return false;
  char request = TIOCL_GETSHIFTSTATE;
  if (ioctl(in_, TIOCLINUX, &request) != 0) return false;
  return (request & (1 << KG_CTRL)) != 0;
}

// The terminal's rows for the screen's: all 25 on a terminal of 25 rows or
// more; on one of 24 the status rows stay whole and the window shows 22 of
// its 23 rows, moved up by one while the cursor is on its last row; a
// smaller terminal gets a note on the size needed instead of a cut screen.
SysopConsole::View SysopConsole::ViewFor(int rows, int cols, int cursorRow) {
  View view;
  if (rows < kSmallestRows || cols < kScreenCols) {
    view.note = true;
    view.lines = 1;
    return view;
  }
  view.lines = std::min(rows, kScreenRows);
  view.windowLines = view.lines - (kScreenRows - kWindowBottom);
  view.skip = cursorRow > view.windowLines && cursorRow <= kWindowBottom
                  ? kWindowBottom - view.windowLines
                  : 0;
  return view;
}

int SysopConsole::View::ScreenRow(int line) const {
  return line <= windowLines ? line + skip : line + (kScreenRows - lines);
}

int SysopConsole::View::Line(int screenRow) const {
  if (note) return 0;
  if (screenRow > kWindowBottom) return screenRow - (kScreenRows - lines);
  const int line = screenRow - skip;
  return line >= 1 && line <= windowLines ? line : 0;
}

int SysopConsole::ResizeDescriptor() const { return usable_ ? resizePipe[0] : -1; }

void SysopConsole::Draw(const PcScreen& screen) {
  if (!usable_ || suspended_) return;
  TakeResizes();
  int rows = kScreenRows, cols = kScreenCols;
  winsize ws{};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  }
  const View view = ViewFor(rows, cols, screen.CursorRow());
  if (!(view == view_) || rows != rows_ || cols != cols_) redrawAll_ = true;
  view_ = view;
  rows_ = rows;
  cols_ = cols;

  // The cursor is hidden while cells are drawn, so it does not flicker.
  std::string out(kHideCursor);
  const bool full = redrawAll_;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    sgr_ = -1;
    if (view.note) AppendSizeNote(out);
  }
  if (!view.note)
    for (int line = 1; line <= view.lines; ++line)
      AppendRow(out, screen, line, view.ScreenRow(line), full);
  redrawAll_ = false;
  const bool cellsWritten = out.size() > kHideCursor.size();
  if (!cellsWritten) out.clear();
  AppendCursor(out, screen, cellsWritten);
  if (!out.empty()) WriteAll(out);
}

void SysopConsole::AppendSizeNote(std::string& out) {
  std::string note = "The console needs " + std::to_string(kScreenCols) + "x" +
                     std::to_string(kSmallestRows) + " or more; this terminal is " +
                     std::to_string(cols_) + "x" + std::to_string(rows_) + ".";
  if (note.size() > static_cast<std::size_t>(cols_)) note.resize(static_cast<std::size_t>(cols_));
  out += "\x1b[1;1H" + note;
}

void SysopConsole::AppendRow(std::string& out, const PcScreen& screen, int line, int row,
                             bool full) {
  const Cell* cells = screen.RowData(row);
  Cell* drawn = &drawn_[(line - 1) * kScreenCols];
  ChangedRuns(cells, drawn, full, kJoinGap, [&](int first, int count) {
    AppendCursorMove(out, line, first + 1);
    for (int c = first; c < first + count; ++c) {
      AppendCell(out, cells[c]);
      drawn[c] = cells[c];
    }
  });
}

void SysopConsole::AppendCell(std::string& out, Cell cell) {
  const std::uint8_t attr = CellAttr(cell);
  if (attr != sgr_) {
    out += SgrForAttribute(attr);
    sgr_ = attr;
  }
  AppendCp437AsUtf8(out, CellChar(cell));
}

void SysopConsole::AppendCursorMove(std::string& out, int row, int col) {
  out += "\x1b[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
}

void SysopConsole::AppendCursor(std::string& out, const PcScreen& screen, bool cellsWritten) {
  const int row = view_.Line(screen.CursorRow()), col = screen.CursorCol();
  const bool visible = screen.CursorVisible() && row >= 1 && col >= 1 && col <= kScreenCols;
  const bool moved = row != shownRow_ || col != shownCol_;
  if (visible) {
    // Drawing cells moved the terminal's cursor and hid it.
    if (cellsWritten || moved) AppendCursorMove(out, row, col);
    if (cellsWritten || !shownCursor_) out += "\x1b[?25h";
  } else if (shownCursor_ && !cellsWritten) {
    out += "\x1b[?25l";
  }
  shownRow_ = row;
  shownCol_ = col;
  shownCursor_ = visible;
}

std::unique_ptr<SysopConsole> OpenSysopConsole(bool standardStreamsAreCaller, std::string& why) {
  if (standardStreamsAreCaller) {
    why = "no sysop's terminal: standard input and output are the caller's connection";
    return nullptr;
  }
  return SysopConsole::Open(STDIN_FILENO, STDOUT_FILENO, why);
}

bool LocalKeyboard::StopKeyDue() const {
  if (stopKeyGiven_) return false;
  return TerminateRequested() || (HangUpRequested() && !(hangUpIsCarrier && hangUpIsCarrier()));
}

bool LocalKeyboard::TakeStopKey(std::string& key) {
  if (!StopKeyDue()) return false;
  stopKeyGiven_ = true;
  key = std::string{'\0', 'A'};  // F7
  return true;
}

std::string ConsoleKeyboard::ReadKey() {
  std::string key;
  if (TakeStopKey(key)) return key;
  const KeyDecoder::Millis now = MonotonicMillis();
  ReadTerminal(now);
  decoder_.Expire(now);
  if (auto next = decoder_.TakeKey()) return *next;
  return {};
}

void ConsoleKeyboard::ReadTerminal(KeyDecoder::Millis now) {
  const std::string bytes = console_.ReadAvailable();
  if (!bytes.empty()) decoder_.Feed(bytes, now, console_.CtrlHeld());
}

bool ConsoleKeyboard::KeyWaiting() {
  const KeyDecoder::Millis now = MonotonicMillis();
  ReadTerminal(now);
  decoder_.Expire(now);
  return MillisUntilKey() == 0;
}

int ConsoleKeyboard::MillisUntilKey() {
  if (StopKeyDue() || decoder_.HasKey()) return 0;
  return static_cast<int>(decoder_.MillisToExpiry(MonotonicMillis()));
}

}  // namespace doorkit
