#include "kit/call/chat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "kit/call/key_reader.h"
#include "kit/screen/emulator.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"
#include "kit/terminal/utf8_caller.h"

namespace doorkit {

namespace {

constexpr std::int16_t kLastCol = 80;
// The frame's last row on a caller's screen of 24 rows or more, or of a size
// not known; a smaller screen keeps its last row free, so that the frame's
// 80th character there cannot scroll it.
constexpr std::int16_t kFrameBottom = 23;
constexpr std::int16_t kFewestRows = 9;
constexpr char kRule = '\xcd';
constexpr const char* kHint = "\xb5 ^G-Beep ^C-Clear Window \xc6";

enum : char {
  kCtrlC = 3,
  kBell = 7,
  kBackspace = 8,
  kTab = 9,
  kLineFeed = 10,
  kEnter = 13,
  kEscape = 27,
  kDelete = 127
};

// Index 0 is the caller's pane, 1 the sysop's: GetKey's fromLocal.
struct Pane {
  std::int16_t top;
  std::int16_t row;
  std::int16_t col;
  std::int16_t rows;
  std::int16_t Last() const { return static_cast<std::int16_t>(top + rows - 1); }
};

// Rule, caller's pane, rule, sysop's pane, rule, in the rows the caller has.
struct Layout {
  std::int16_t middle, bottom;
  Pane caller, sysop;
};

Layout LayoutFor(const Session& s) {
  const int rows = s.terminal.rows;
  const auto bottom = static_cast<std::int16_t>(
      rows == 0 || rows > kFrameBottom ? kFrameBottom : std::max<int>(rows - 1, kFewestRows));
  const auto callerRows = static_cast<std::int16_t>((bottom - 3 + 1) / 2);
  const auto sysopRows = static_cast<std::int16_t>(bottom - 3 - callerRows);
  const auto middle = static_cast<std::int16_t>(2 + callerRows);
  const auto sysopTop = static_cast<std::int16_t>(middle + 1);
  return {middle, bottom, {2, 2, 1, callerRows}, {sysopTop, sysopTop, 1, sysopRows}};
}

std::string Title(const std::string& name) { return "\xb5 " + name + " \xc6"; }

// Halves go to the even column: 34.5 and 33.5 both give 34.
std::int16_t CentredColumn(const std::string& title) {
  return static_cast<std::int16_t>(std::nearbyint(40.0 - static_cast<double>(title.size()) / 2.0));
}

void Rule(Session& s, std::int16_t row) {
  GotoXY(s, row, 1);
  SetColor(s, 9, 0);
  RepeatChar(s, std::string(1, kRule), kLastCol);
}

void NamedRule(Session& s, std::int16_t row, const std::string& name) {
  Rule(s, row);
  GotoXY(s, row, 5);
  SetColor(s, 7, 0);
  PrintText(s, Title(name));
  GotoXY(s, row, 49);
  SendText(s, kHint);
}

// The window takes in row 24 while the frame is drawn, so that the 80th
// character of row 23 does not scroll the screen.
void DrawFrame(Session& s, const Layout& l) {
  SetWindow(s, 1, 1, 80, 24);
  NamedRule(s, 1, s.info.UserName);
  Rule(s, l.middle);
  const std::string bbs = Title(s.info.BbsName);
  PrintAt(s, l.middle, CentredColumn(bbs), bbs, 7, 0);
  NamedRule(s, l.bottom, s.info.SysopName);
  SetDoorWindow(s);
}

void Goto(Session& s, const Pane& p) { GotoXY(s, p.row, p.col); }

// The blank line below the cursor shows the other side where the ring goes on.
void PrepareNextLine(Session& s, const Pane& p) {
  ClearEol(s);
  const std::int16_t next = p.row + 1 > p.Last() ? p.top : static_cast<std::int16_t>(p.row + 1);
  if (next == p.top) return;
  GotoXY(s, next, 1);
  ClearEol(s);
  Goto(s, p);
}

void NewLine(Session& s, Pane& p) {
  p.col = 1;
  p.row = p.row != p.Last() ? static_cast<std::int16_t>(p.row + 1) : p.top;
  Goto(s, p);
  PrepareNextLine(s, p);
}

void BlankAt(Session& s, std::int16_t row, std::int16_t col) {
  GotoXY(s, row, col);
  PrintText(s, " ");
  GotoXY(s, row, col);
}

void Backspace(Session& s, Pane& p) {
  if (p.row == p.top && p.col == 1) {
    p.row = p.Last();
    p.col = kLastCol;
    return BlankAt(s, p.row, p.col);
  }
  if (p.col == 1) {
    --p.row;
    p.col = kLastCol;
    return BlankAt(s, p.row, p.col);
  }
  Goto(s, p);
  CursorLeft(s, 1);
  PrintText(s, " ");
  CursorLeft(s, 1);
  --p.col;
}

void ClearPane(Session& s, Pane& p) {
  for (std::int16_t row = p.top; row <= p.Last(); ++row) {
    GotoXY(s, row, 1);
    ClearEol(s);
  }
  p.row = p.top;
  p.col = 1;
  Goto(s, p);
}

// The word being typed when the row ran full goes to the next row with it:
// read back from the local screen up to the last blank; column 0 when the
// row holds no blank, and then nothing is carried.
std::int16_t LastBlank(const Session& s, std::int16_t row) {
  for (std::int16_t col = kLastCol; col >= 1; --col)
    if (ReadLocalChar(s, row, col) == ' ') return col;
  return 0;
}

void Wrap(Session& s, Pane& p) {
  const std::int16_t blank = LastBlank(s, p.row);
  std::string word;
  for (std::int16_t col = static_cast<std::int16_t>(blank + 1); blank != 0 && col <= kLastCol;
       ++col)
    word += static_cast<char>(ReadLocalChar(s, p.row, col));
  if (blank != 0) {
    GotoXY(s, p.row, blank);
    ClearEol(s);
  }
  p.row = p.row != p.Last() ? static_cast<std::int16_t>(p.row + 1) : p.top;
  p.col = 1;
  Goto(s, p);
  if (blank != 0) {
    SendText(s, word);
    p.col = static_cast<std::int16_t>(1 + word.size());
  }
  PrepareNextLine(s, p);
}

// Typed characters are data: sent as they are, never read for pipe codes.
void Type(Session& s, Pane& p, char ch) {
  Goto(s, p);
  SendText(s, std::string_view(&ch, 1));
  if (++p.col > kLastCol) Wrap(s, p);
}

// The two panes, each side typing into its own.
struct Panes {
  Session& s;
  Pane pane[2];
  void NewLine(int side) { doorkit::NewLine(s, pane[side]); }
  void Backspace(int side) { doorkit::Backspace(s, pane[side]); }
  void Clear(int side) { ClearPane(s, pane[side]); }
  void Type(int side, char ch) { doorkit::Type(s, pane[side], ch); }
  void End() {}
};

// A text terminal has no panes and no positions: the chat is a
// conversation, each side's text on lines of its own, each line begun with
// whose it is. A line ends at column 79, so that no terminal wraps it by
// itself, the word being typed carried to the next line of the same side.
class Conversation {
 public:
  explicit Conversation(Session& s) : s_(s), names_{CallerName(s) + ": ", "Sysop: "} {
    if (s.emulator.CursorCol != 1) NewLines(s, 1);
  }
  void NewLine(int side) {
    if (owner_ != side) return;
    NewLines(s_, 1);
    owner_ = -1;
  }
  void Backspace(int side) {
    if (owner_ != side || text_.empty()) return;
    text_.pop_back();
    EraseBack(s_, 1);
  }
  void Clear(int) {}  // there is no pane to clear
  void Type(int side, char ch) {
    if (owner_ != side) Begin(side);
    if (names_[side].size() + text_.size() >= kLineWidth) {
      const std::size_t blank = text_.rfind(' ');
      const std::string word = blank == std::string::npos ? "" : text_.substr(blank + 1);
      EraseBack(s_, static_cast<std::int16_t>(word.size()));
      Begin(side);
      if (ch == ' ' && word.empty()) return;  // the blank the line broke at
      text_ = word;
      SendText(s_, word);
    }
    text_ += ch;
    SendText(s_, std::string_view(&ch, 1));
  }
  // What the caller sees next begins on a line of its own.
  void End() {
    if (owner_ != -1) NewLines(s_, 1);
  }

 private:
  static constexpr std::size_t kLineWidth = 79;

  // The caller's first name, as the BBS gave the name.
  static std::string CallerName(const Session& s) {
    const std::string& name = s.info.UserName;
    const std::size_t start = name.find_first_not_of(' ');
    if (start == std::string::npos) return "Caller";
    return name.substr(start, name.find(' ', start) - start);
  }
  void Begin(int side) {
    if (owner_ != -1) NewLines(s_, 1);
    SendText(s_, names_[side]);
    owner_ = side;
    text_.clear();
  }

  Session& s_;
  std::string names_[2];
  int owner_ = -1;    // whose line the cursor is on; -1: a fresh line
  std::string text_;  // what that side has typed on it
};

// Reports whether the chat goes on.
template <class Sides>
bool ChatKey(Session& s, Sides& sides, char key, bool fromSysop) {
  const int side = fromSysop ? 1 : 0;
  switch (key) {
    case kLineFeed:
    case kTab: return true;
    case kBell: PrintText(s, "\x07"); return true;
    case kCtrlC: sides.Clear(side); return true;
    case kEscape: return !fromSysop;
    case kEnter: sides.NewLine(side); return true;
    case kBackspace:
    case kDelete: sides.Backspace(side); return true;
    default:
      // Any other control byte would act on both screens: it is dropped.
      if (static_cast<unsigned char>(key) >= 32) sides.Type(side, key);
      return true;
  }
}

template <class Sides>
void TakeKeys(Session& s, Sides& sides) {
  KeyReader keys;
  for (;;) {
    std::int16_t fromLocal = 0;
    // Nothing yet, a local extended key or a caller's escape sequence.
    const std::string key = keys.Next(s, fromLocal);
    if (key.size() != 1) continue;
    if (!ChatKey(s, sides, key[0], fromLocal != 0)) break;
  }
  sides.End();
}

}  // namespace

void ChatMode(Session& s) {
  ShowLocalCursor(s, true);
  if (HasConnection(s)) {
    s.port->FlushInput();
    s.typedAhead.clear();
  }
  if (CallerDialect(s).textOnly) {
    Conversation lines(s);
    TakeKeys(s, lines);
  } else {
    ClearScreen(s);
    NoteCallerTerminal(s);
    const Layout layout = LayoutFor(s);
    DrawFrame(s, layout);
    GotoXY(s, layout.sysop.top, 1);
    ClearEol(s);
    SetColor(s, 7, 0);
    Panes panes{s, {layout.caller, layout.sysop}};
    TakeKeys(s, panes);
  }
  ClearScreen(s);
  ShowLocalCursor(s, false);
}

}  // namespace doorkit
