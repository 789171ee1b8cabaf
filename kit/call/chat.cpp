#include "kit/call/chat.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "kit/screen/emulator.h"
#include "kit/call/key_reader.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

constexpr std::int16_t kPaneRows = 10;
constexpr std::int16_t kLastCol = 80;
constexpr char kRule = '\xcd';
constexpr const char* kHint = "\xb5 ^G-Beep ^C-Clear Window \xc6";

enum : char {
  kCtrlC = 3, kBell = 7, kBackspace = 8, kTab = 9, kLineFeed = 10, kEnter = 13, kEscape = 27, kDelete = 127
};

// Index 0 is the caller's pane, 1 the sysop's: GetKey's fromLocal.
struct Pane {
  std::int16_t top;
  std::int16_t row;
  std::int16_t col;
  std::int16_t Last() const { return static_cast<std::int16_t>(top + kPaneRows - 1); }
};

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
void DrawFrame(Session& s) {
  SetWindow(s, 1, 1, 80, 24);
  NamedRule(s, 1, s.info.UserName);
  Rule(s, 12);
  const std::string bbs = Title(s.info.BbsName);
  PrintAt(s, 12, CentredColumn(bbs), bbs, 7, 0);
  NamedRule(s, kWindowBottom, s.info.SysopName);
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
  for (std::int16_t col = static_cast<std::int16_t>(blank + 1); blank != 0 && col <= kLastCol; ++col)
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

// A text terminal has no panes and no positions: the chat goes on line
// after line wherever its cursor is. A CR is a new line, backspace steps
// back within the line, the terminal wraps a full line itself (no word can
// be carried), and there is no pane to clear.
void NewTextLine(Session& s, Pane& p) {
  p.col = 1;
  NewLines(s, 1);
}

void TextBackspace(Session& s, Pane& p) {
  if (p.col == 1) return;
  --p.col;
  EraseBack(s, 1);
}

void TypeText(Session& s, Pane& p, char ch) {
  SendText(s, std::string_view(&ch, 1));
  if (++p.col > kLastCol) p.col = 1;
}

void NoPaneToClear(Session&, Pane&) {}

// What the keys that move in a pane do, by the caller's terminal.
struct PaneMoves {
  void (*newLine)(Session&, Pane&);
  void (*backspace)(Session&, Pane&);
  void (*clear)(Session&, Pane&);
  void (*type)(Session&, Pane&, char);
};
constexpr PaneMoves kInPanes{NewLine, Backspace, ClearPane, Type};
constexpr PaneMoves kInLines{NewTextLine, TextBackspace, NoPaneToClear, TypeText};

// Reports whether the chat goes on.
bool ChatKey(Session& s, const PaneMoves& moves, Pane& p, char key, bool fromSysop) {
  switch (key) {
    case kLineFeed:
    case kTab: return true;
    case kBell: PrintText(s, "\x07"); return true;
    case kCtrlC: moves.clear(s, p); return true;
    case kEscape: return !fromSysop;
    case kEnter: moves.newLine(s, p); return true;
    case kBackspace:
    case kDelete: moves.backspace(s, p); return true;
    default:
      // Any other control byte would act on both screens: it is dropped.
      if (static_cast<unsigned char>(key) >= 32) moves.type(s, p, key);
      return true;
  }
}

}  // namespace

void ChatMode(Session& s) {
  ShowLocalCursor(s, true);
  if (HasConnection(s)) s.port->FlushInput();
  ClearScreen(s);
  DrawFrame(s);
  Pane panes[2] = {{2, 2, 1}, {13, 13, 1}};
  GotoXY(s, 13, 1);
  ClearEol(s);
  SetColor(s, 7, 0);
  const PaneMoves& moves = CallerDialect(s).textOnly ? kInLines : kInPanes;
  KeyReader keys;
  for (;;) {
    std::int16_t fromLocal = 0;
    // Nothing yet, a local extended key or a caller's escape sequence.
    const std::string key = keys.Next(s, fromLocal);
    if (key.size() != 1) continue;
    const bool fromSysop = fromLocal != 0;
    if (!ChatKey(s, moves, panes[fromSysop ? 1 : 0], key[0], fromSysop)) break;
  }
  ClearScreen(s);
  ShowLocalCursor(s, false);
}

}  // namespace doorkit
