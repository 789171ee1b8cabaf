/*
 * Keeps the text screen as one array of cells, row after row, and does the operations that touch
 * many cells at once. Scroll moves an area's lines and blanks those uncovered, PrintDirect writes
 * along the array, and ClearAll refills it and homes the cursor. Scroll and PrintDirect leave the
 * cursor where it is.
 */
#include "kit/codecs/pc_screen.h"

#include <algorithm>
#include <cstring>

namespace doorkit {

namespace {

// Four cells to a store: a scroll blanks whole lines, once per line of text
// that reaches the bottom of the window.
void FillCells(Cell* to, int count, Cell cell) {
  // The multiplication copies the 16-bit cell into all four lanes: 0x0720 becomes
  // 0x0720072007200720.
  const std::uint64_t four = cell * std::uint64_t{0x0001000100010001};
  int i = 0;
  for (; i + 4 <= count; i += 4) std::memcpy(to + i, &four, sizeof four);
  for (; i < count; ++i) to[i] = cell;
}

}  // namespace

PcScreen::PcScreen() { cells_.fill(MakeCell(' ', 0x07)); }

void PcScreen::Scroll(ScrollDirection dir, int top, int left, int bottom, int right, int lines,
                      std::uint8_t attr) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kScreenRows);
  right = std::min(right, kScreenCols);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  // With lines equal to height nothing is left to move, and the fill covers the whole area.
  if (lines <= 0 || lines >= height) lines = height;
  const Cell blank = MakeCell(' ', attr);
  const int moved = height - lines;
  // Full-width areas are one block of video memory: text scrolling off the
  // bottom of the window is the common case.
  if (width == kScreenCols) {
    Cell* first = &cells_[Index(top, 1)];
    if (dir == ScrollDirection::Up) {
      std::copy_n(first + lines * kScreenCols, moved * kScreenCols, first);
      FillCells(first + moved * kScreenCols, lines * kScreenCols, blank);
    } else {
      // The target lies further on and may overlap the source, so copying starts at the end; from
      // the front it would overwrite lines not yet moved.
      std::copy_backward(first, first + moved * kScreenCols, first + height * kScreenCols);
      FillCells(first, lines * kScreenCols, blank);
    }
    return;
  }
  if (dir == ScrollDirection::Up) {
    for (int row = top; row + lines <= bottom; ++row)
      std::copy_n(&cells_[Index(row + lines, left)], width, &cells_[Index(row, left)]);
    for (int row = bottom - lines + 1; row <= bottom; ++row)
      FillCells(&cells_[Index(row, left)], width, blank);
  } else {
    // Bottom row first, for the same reason; scrolling up goes from the top.
    for (int row = bottom; row - lines >= top; --row)
      std::copy_n(&cells_[Index(row - lines, left)], width, &cells_[Index(row, left)]);
    for (int row = top; row < top + lines; ++row)
      FillCells(&cells_[Index(row, left)], width, blank);
  }
}

void PcScreen::PrintDirect(int row, int col, std::string_view text) {
  if (row < 1 || row > kScreenRows || col < 1 || col > kScreenCols) return;
  int index = Index(row, col);
  for (unsigned char ch : text) {
    // Text running past column 80 goes on in the next row; from row 25, column 79, only two
    // characters fit.
    if (index >= kScreenRows * kScreenCols) break;
    cells_[index++] = MakeCell(ch, textColor_);
  }
}

void PcScreen::ClearAll() {
  cells_.fill(MakeCell(' ', textColor_));
  PlaceCursor(1, 1);
}

}  // namespace doorkit
