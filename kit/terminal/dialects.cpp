#include "kit/terminal/dialects.h"

#include <initializer_list>

namespace doorkit {

namespace {

constexpr char kEsc = 27;
constexpr char kAvatarLead = 22;    // ^V
constexpr char kAvatarRepeat = 25;  // ^Y
constexpr int kMaxAvatarCount = 255;

char Byte(int value) { return static_cast<char>(value & 0xFF); }

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += Byte(b);
  return out;
}

std::string Csi(std::string_view body) {
  std::string out{kEsc, '['};
  out.append(body);
  return out;
}

std::string Nothing(std::int16_t, std::int16_t) { return {}; }
std::string NoPosition(const LocalScreen&, std::int16_t, std::int16_t) { return {}; }
std::string NoSteps(Direction, std::int16_t) { return {}; }

// The character n times over, as text.
std::string Repetition(char ch, std::int16_t n) {
  return std::string(static_cast<std::size_t>(n), ch);
}

// --- ANSI --------------------------------------------------------------------

// A colour with no row in the table becomes 0, the ANSI reset, in its place.
int AnsiForeground(std::int16_t fg) {
  return fg >= 0 && fg <= 15 ? 30 + kAnsiColorOfPc[fg % 8] : 0;
}
int AnsiBackground(std::int16_t bg) { return bg >= 0 && bg <= 7 ? 40 + kAnsiColorOfPc[bg] : 0; }

std::string AnsiColor(std::int16_t fg, std::int16_t bg) {
  const char* intensity = fg > 7 ? "1;" : "0;";
  return Csi(intensity + std::to_string(AnsiForeground(fg)) + ";" +
             std::to_string(AnsiBackground(bg)) + "m");
}

std::string AnsiPosition(const LocalScreen&, std::int16_t row, std::int16_t col) {
  return Csi(std::to_string(row) + ";" + std::to_string(col) + "H");
}

// n places in one code, the count left out for one.
std::string AnsiSteps(Direction direction, std::int16_t n) {
  constexpr char kFinal[] = {'A', 'B', 'C', 'D'};
  return Csi((n == 1 ? std::string() : std::to_string(n)) + kFinal[static_cast<int>(direction)]);
}

// --- AVATAR ------------------------------------------------------------------

// Masked to keep the blink bit off; 12 on 7 gives 124, a "|" that the pipe
// stage passes through because it ends the text.
std::string AvatarColor(std::int16_t fg, std::int16_t bg) {
  return Bytes({kAvatarLead, 1, (bg * 16 + fg) & 127});
}

std::string AvatarPosition(const LocalScreen&, std::int16_t row, std::int16_t col) {
  return Bytes({kAvatarLead, 8, row, col});
}

// Single steps only.
std::string AvatarSteps(Direction direction, std::int16_t n) {
  constexpr int kCommand[] = {3, 4, 6, 5};
  std::string steps;
  for (std::int16_t i = 0; i < n; ++i)
    steps += Bytes({kAvatarLead, kCommand[static_cast<int>(direction)]});
  return steps;
}

// The count is one byte, so a longer run goes out as several codes.
std::string AvatarRepeat(char ch, std::int16_t n) {
  std::string codes;
  int left = n;
  do {
    const int count = left < kMaxAvatarCount ? left : kMaxAvatarCount;
    codes += Bytes({kAvatarRepeat, static_cast<unsigned char>(ch), count});
    left -= count;
  } while (left > 0);
  return codes;
}

// --- Plain text --------------------------------------------------------------

// A lower row is reached the way text gets there, a new line for each row
// and blanks up to the column; any other move would need a code, so none is
// made.
std::string PlainPosition(const LocalScreen& from, std::int16_t row, std::int16_t col) {
  if (row <= from.CursorRow) return {};
  std::string out;
  for (int i = from.CursorRow; i < row; ++i) out += "\r\n";
  if (col > 1) out.append(static_cast<std::size_t>(col - 1), ' ');
  return out;
}

// --- The table ---------------------------------------------------------------

constexpr Dialect kPlain{.color = Nothing,
                         .position = PlainPosition,
                         .step = NoSteps,
                         .repeat = Repetition,
                         .textOnly = true};

constexpr Dialect kAnsi{
    .color = AnsiColor,
    .position = AnsiPosition,
    .step = AnsiSteps,
    .repeat = Repetition,
    .clearEol = "\x1b[K",
    // Terminals of the xterm kind leave the cursor where it was on ESC [2J;
    // the home code after it puts it where the local screen has it.
    .clearScreen = "\x1b[2J\x1b[H",
    .blink = "\x1b[5m",
    .saveCursor = "\x1b[s",
    .restoreCursor = "\x1b[u",
    .music = true,
};

constexpr Dialect kAvatar{
    .color = AvatarColor,
    .position = AvatarPosition,
    .step = AvatarSteps,
    .repeat = AvatarRepeat,
    .clearEol = "\x16\x07",
    .clearScreen = "\f",
    .blink = "\x16\x02",
    .savesOnOurSide = true,
    .music = true,
    .areaCodes = true,
};

// A number a drop file gives that is none of the three: a form feed clears,
// tunes and plain repeats are sent, nothing else is.
constexpr Dialect kOther{.color = Nothing,
                         .position = NoPosition,
                         .step = NoSteps,
                         .repeat = Repetition,
                         .clearScreen = "\f",
                         .music = true};

}  // namespace

const Dialect& DialectFor(Graphics mode) {
  switch (mode) {
    case Graphics::Plain: return kPlain;
    case Graphics::Ansi: return kAnsi;
    case Graphics::Avatar: return kAvatar;
  }
  return kOther;
}

}  // namespace doorkit
