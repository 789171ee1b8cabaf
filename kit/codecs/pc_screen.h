#pragma once
// The PC's text screen: 80x25 cells of character and attribute, as video
// memory holds them, with the services the BIOS gives around it (scroll,
// hardware cursor) and the screen's own text colour for direct printing.
#include <array>
#include <cstdint>
#include <string_view>

namespace doorkit {

/// The PC text screen's size in rows and columns.
///@{
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;
///@}

/// A door's window: every column of the rows above the two status rows.
///@{
inline constexpr int kWindowTop = 1, kWindowLeft = 1;
inline constexpr int kWindowBottom = 23, kWindowRight = kScreenCols;
///@}

/// The ANSI number (less 30 or 40) of each PC colour 0-7: PC colour 1 is
/// blue and 4 red, ANSI's 1 red and 4 blue. The order is its own inverse.
inline constexpr std::array<std::uint8_t, 8> kAnsiColorOfPc{0, 4, 2, 6, 1, 5, 3, 7};

/// One cell as video memory holds it: attribute in the high byte.
using Cell = std::uint16_t;
/// The cell of character ch in attribute attr.
constexpr Cell MakeCell(std::uint8_t ch, std::uint8_t attr) {
  return static_cast<Cell>(attr << 8 | ch);
}
/// A cell's character (code page 437).
constexpr std::uint8_t CellChar(Cell c) { return static_cast<std::uint8_t>(c & 0xFF); }
/// A cell's attribute: background in the high nibble, foreground in the low.
constexpr std::uint8_t CellAttr(Cell c) { return static_cast<std::uint8_t>(c >> 8); }

/// The runs of a row's cells that differ from an earlier copy of the row
/// (all of them when all is set), each as run(first, count) with columns from
/// 0; unchanged cells in a gap of at most joinGap go into the run before them,
/// where sending them costs less than starting another run.
template <typename Run>
void ChangedRuns(const Cell* now, const Cell* was, bool all, int joinGap, Run run) {
  auto changed = [&](int c) { return all || now[c] != was[c]; };
  int c = 0;
  while (c < kScreenCols) {
    if (!changed(c)) {
      ++c;
      continue;
    }
    int end = c + 1;
    for (int k = end; k < kScreenCols && k - end < joinGap; ++k)
      if (changed(k)) end = k + 1;
    run(c, end - c);
    c = end;
  }
}

/// Which way PcScreen::Scroll moves the lines.
enum class ScrollDirection { Up, Down };

/// The PC's text screen: the cells, the hardware cursor, the text colour and
/// the video mode. It is the local screen's memory; the emulator writes it,
/// the sysop's terminal shows it.
class PcScreen {
 public:
  /// A blank screen in grey on black, the cursor at the top left, colour mode.
  PcScreen();

  /// The cell at row, col. Rows and columns count from 1, as everywhere in
  /// the kit; a position off the screen is the caller's fault (unchecked).
  Cell At(int row, int col) const { return cells_[Index(row, col)]; }
  /// Puts character ch in attribute attr at row, col (unchecked, from 1).
  void Put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    cells_[Index(row, col)] = MakeCell(ch, attr);
  }
  /// The kScreenCols cells of row (from 1), left to right.
  ///@{
  Cell* RowData(int row) { return &cells_[Index(row, 1)]; }
  const Cell* RowData(int row) const { return &cells_[Index(row, 1)]; }
  ///@}

  /// The BIOS scroll: the area's corners inclusive; a count of 0 (or one at
  /// least as tall as the area) blanks the whole area. New lines are blanks
  /// in attr. Corners outside the screen are clipped to it.
  void Scroll(ScrollDirection dir, int top, int left, int bottom, int right, int lines,
              std::uint8_t attr);

  /// The hardware cursor: where it is (from 1) and whether it shows.
  ///@{
  void PlaceCursor(int row, int col) {
    cursorRow_ = row;
    cursorCol_ = col;
  }
  void ShowCursor(bool visible) { cursorVisible_ = visible; }
  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }
  bool CursorVisible() const { return cursorVisible_; }
  ///@}

  /// The screen's own text colour, used by direct printing and whole-screen
  /// clears (the status line, the clears around an exit or a shell).
  ///@{
  void SetTextColor(std::uint8_t attr) { textColor_ = attr; }
  std::uint8_t TextColor() const { return textColor_; }
  ///@}
  /// Writes text from (row, col) in the text colour; stops at the screen's
  /// last cell and never scrolls.
  void PrintDirect(int row, int col, std::string_view text);
  /// Blanks the whole screen in the text colour and homes the cursor.
  void ClearAll();

  /// The adapter's video mode: 7 on a monochrome adapter, 3 on colour.
  ///@{
  int VideoMode() const { return videoMode_; }
  void SetVideoMode(int mode) { videoMode_ = mode; }
  ///@}

 private:
  static int Index(int row, int col) { return (row - 1) * kScreenCols + (col - 1); }

  std::array<Cell, kScreenRows * kScreenCols> cells_;
  int cursorRow_ = 1;
  int cursorCol_ = 1;
  bool cursorVisible_ = true;
  std::uint8_t textColor_ = 0x07;
  int videoMode_ = 3;
};

}  // namespace doorkit
