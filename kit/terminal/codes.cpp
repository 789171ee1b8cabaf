#include "kit/terminal/codes.h"

#include <string>

#include "kit/screen/emulator.h"
#include "kit/terminal/status_line.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

constexpr std::int16_t kPlain = 0;
constexpr std::int16_t kAnsi = 1;
constexpr std::int16_t kAvatar = 2;

constexpr char kEsc = 27;
constexpr char kAvatarLead = 22;   // ^V
constexpr char kAvatarRepeat = 25; // ^Y
constexpr int kMaxAvatarCount = 255;

// PC colour 0-7 to its ANSI number less 30 (foreground) or 40 (background).
constexpr int kAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::int16_t Mode(const Session& s) { return s.info.GraphicsMode; }

char Byte(int value) { return static_cast<char>(value & 0xFF); }

std::string Avatar(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += Byte(b);
  return out;
}

std::string Csi(std::string_view body) {
  std::string out{kEsc, '['};
  out.append(body);
  return out;
}

// A colour with no row in the table becomes 0, the ANSI reset, in its place.
int AnsiForeground(std::int16_t fg) { return fg >= 0 && fg <= 15 ? 30 + kAnsiColor[fg % 8] : 0; }
int AnsiBackground(std::int16_t bg) { return bg >= 0 && bg <= 7 ? 40 + kAnsiColor[bg] : 0; }

std::string AnsiColor(std::int16_t fg, std::int16_t bg) {
  const char* intensity = fg > 7 ? "1;" : "0;";
  return Csi(intensity + std::to_string(AnsiForeground(fg)) + ";" +
             std::to_string(AnsiBackground(bg)) + "m");
}

// ANSI moves the cursor n places in one code (the count left out for one);
// AVATAR has only single steps.
void MoveCursor(Session& s, std::int16_t n, char ansiFinal, int avatarCommand) {
  if (Mode(s) == kAnsi) {
    std::string body = n == 1 ? std::string() : std::to_string(n);
    PrintText(s, Csi(body + ansiFinal));
  } else if (Mode(s) == kAvatar) {
    std::string steps;
    for (std::int16_t i = 0; i < n; ++i) steps += Avatar({kAvatarLead, avatarCommand});
    PrintText(s, steps);
  }
}

}  // namespace

void SetColor(Session& s, std::int16_t fg, std::int16_t bg) {
  if (fg == s.colors.Foreground && bg == s.colors.Background) return;
  // Remembered in every mode, so a plain caller's colour is known too.
  s.colors.Foreground = fg;
  s.colors.Background = bg;
  if (Mode(s) == kAnsi) {
    PrintText(s, AnsiColor(fg, bg));
  } else if (Mode(s) == kAvatar) {
    // Masked to keep the blink bit off; 12 on 7 gives 124, a "|" that the
    // pipe stage passes through because it ends the text.
    PrintText(s, Avatar({kAvatarLead, 1, (bg * 16 + fg) & 127}));
  }
}

// No position of its own: the emulator moves its cursor as it reads the code.
void GotoXY(Session& s, std::int16_t row, std::int16_t col) {
  if (row == s.screen.CursorRow && col == s.screen.CursorCol) return;
  if (Mode(s) == kAnsi) {
    PrintText(s, Csi(std::to_string(row) + ";" + std::to_string(col) + "H"));
  } else if (Mode(s) == kAvatar) {
    PrintText(s, Avatar({kAvatarLead, 8, row, col}));
  }
}

void ClearEol(Session& s) {
  if (Mode(s) == kAnsi) PrintText(s, Csi("K"));
  else if (Mode(s) == kAvatar) PrintText(s, Avatar({kAvatarLead, 7}));
}

// Every mode but ANSI clears with a form feed; the clear wipes the status
// line's view of the session, so it is drawn again.
void ClearScreen(Session& s) {
  if (Mode(s) == kPlain) return;
  SetColor(s, 0, 0);
  SendText(s, Mode(s) == kAnsi ? Csi("2J") : std::string(1, '\f'));
  DrawStatusLine(s);
}

void CursorDown(Session& s, std::int16_t n) { MoveCursor(s, n, 'B', 4); }
void CursorUp(Session& s, std::int16_t n) { MoveCursor(s, n, 'A', 3); }
void CursorRight(Session& s, std::int16_t n) { MoveCursor(s, n, 'C', 6); }
void CursorLeft(Session& s, std::int16_t n) { MoveCursor(s, n, 'D', 5); }

// AVATAR has no save code: the position is kept on our side.
void SaveCursor(Session& s) {
  if (Mode(s) == kAnsi) {
    SendText(s, Csi("s"));
  } else if (Mode(s) == kAvatar) {
    s.screen.SavedRow = s.screen.CursorRow;
    s.screen.SavedCol = s.screen.CursorCol;
  }
}

// In AVATAR the local screen is moved here and the caller alone gets the
// code, so the emulator does not carry the move out a second time.
void RestoreCursor(Session& s) {
  if (Mode(s) == kAnsi) {
    SendText(s, Csi("u"));
  } else if (Mode(s) == kAvatar) {
    s.screen.CursorRow = s.screen.SavedRow;
    s.screen.CursorCol = s.screen.SavedCol;
    PlaceLocalCursor(s);
    if (HasConnection(s))
      SendRaw(s, Avatar({kAvatarLead, 8, s.screen.CursorRow, s.screen.CursorCol}));
  }
}

void BlinkOn(Session& s) {
  if (Mode(s) == kAnsi) SendText(s, Csi("5m"));
  else if (Mode(s) == kAvatar) SendText(s, Avatar({kAvatarLead, 2}));
}

// Only the first character is repeated, in both forms: a longer text after
// ^Y would be read by the terminal as character and count. An AVATAR count
// is one byte, so a longer run goes out as several codes.
void RepeatChar(Session& s, std::string_view ch, std::int16_t n) {
  if (ch.empty() || n < 0) return;
  if (Mode(s) != kAvatar) {
    SendText(s, std::string(static_cast<std::size_t>(n), ch[0]));
    return;
  }
  std::string codes;
  int left = n;
  do {
    int count = left < kMaxAvatarCount ? left : kMaxAvatarCount;
    codes += kAvatarRepeat;
    codes += ch[0];
    codes += Byte(count);
    left -= count;
  } while (left > 0);
  SendText(s, codes);
}

void PlayMusic(Session& s, std::string_view music) {
  if (Mode(s) == kPlain) return;
  std::string code = Csi("MF");
  code.append(music);
  code += '\x0e';
  PrintText(s, code);
}

void PrintAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text,
             std::int16_t fg, std::int16_t bg) {
  SetColor(s, fg, bg);
  GotoXY(s, row, col);
  PrintText(s, text);
}

void SendAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text,
            std::int16_t fg, std::int16_t bg) {
  SetColor(s, fg, bg);
  GotoXY(s, row, col);
  SendText(s, text);
}

}  // namespace doorkit
