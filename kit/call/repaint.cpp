#include "kit/call/repaint.h"

#include <string>

#include "kit/screen/emulator.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

constexpr std::uint8_t kBlinkBit = 0x80;

std::int16_t Fg(std::uint8_t attr) { return static_cast<std::int16_t>(attr % 16); }
std::int16_t Bg(std::uint8_t attr) { return static_cast<std::int16_t>((attr & 0x7F) / 16); }

// Both terminals' colour codes (ESC [ 0;..m, ^V ^A) switch blink off, so a
// blinking cell gets its colour first and the blink after it. The colour
// cache cannot tell blink from steady: once blink is on, the next colour is
// sent even when the cache holds it already, or the steady cells after a
// blinking run would blink too.
void SelectAttr(Session& s, std::uint8_t attr) {
  SetColor(s, Fg(attr), Bg(attr));
  if (attr < kBlinkBit) return;
  BlinkOn(s);
  s.colors.Known = false;
}

void SendRun(Session& s, std::string& run) {
  if (!run.empty()) SendText(s, run);
  run.clear();
}

void SendRow(Session& s, const Cell* cells, std::int16_t left, std::int16_t right, bool trim,
             std::uint8_t& last) {
  std::string run;
  for (int col = left; col <= right; ++col) {
    const Cell cell = cells[col - left];
    if (CellAttr(cell) != last) {
      SendRun(s, run);
      last = CellAttr(cell);
      SelectAttr(s, last);
    }
    run += static_cast<char>(CellChar(cell));
  }
  // Trailing blanks look like the cleared screen only on a black background;
  // blanks of a coloured bar up to the row's end are sent.
  if (trim && Bg(last) == 0) run.erase(run.find_last_not_of(' ') + 1);
  SendRun(s, run);
}

}  // namespace

void RepaintScreen(Session& s, const ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                   std::int16_t bottom, std::int16_t right, std::string_view trim) {
  RepaintScreen(s, buffer, top, left, bottom, right,
                trim == "N" ? RowTrim::FullRows : RowTrim::TrailingBlanks);
}

void RepaintScreen(Session& s, const ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                   std::int16_t bottom, std::int16_t right, RowTrim trim) {
  if (CallerDialect(s).textOnly) return;
  const int width = right - left + 1;
  const int rows = bottom - top + 1;
  // A buffer that does not hold the whole rectangle would be read past its end.
  if (width < 1 || rows < 1 || buffer.size() < static_cast<std::size_t>(width * rows)) return;
  SetWindow(s, 1, 1, 80, 24);
  std::uint8_t last = CellAttr(buffer[0]);
  SelectAttr(s, last);
  for (std::int16_t row = top; row <= bottom; ++row) {
    GotoXY(s, row, left);
    SendRow(s, &buffer[static_cast<std::size_t>((row - top) * width)], left, right,
            trim == RowTrim::TrailingBlanks, last);
  }
  SetDoorWindow(s);
}

std::int16_t ScreenBufferSize(std::int16_t top, std::int16_t left, std::int16_t bottom,
                              std::int16_t right) {
  if (top < kWindowTop || bottom > kWindowBottom || left < kWindowLeft || right > kWindowRight)
    return -1;
  return static_cast<std::int16_t>((bottom - top + 1) * (right - left + 1));
}

void SaveScreen(Session& s, ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                std::int16_t bottom, std::int16_t right) {
  if (CallerDialect(s).textOnly) return;
  CopyScreenRect(s, buffer, top, left, bottom, right, 0, 1);
}

}  // namespace doorkit
