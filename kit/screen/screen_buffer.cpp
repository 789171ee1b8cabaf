#include "kit/screen/screen_buffer.h"

namespace doorkit {

// Copies straight from the local screen's cells: page and the retrace wait
// belong to the PC's video adapter and have no meaning here.
void CopyScreenRect(const ScreenHost& s, ScreenBuffer& buffer, std::int16_t top, std::int16_t left,
                    std::int16_t bottom, std::int16_t right, std::int16_t, std::int16_t) {
  buffer.clear();
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col)
      if (row >= 1 && row <= kScreenRows && col >= 1 && col <= kScreenCols)
        buffer.push_back(s.video.At(row, col));
}

void ClearLocalScreen(ScreenHost& s) { s.video.ClearAll(); }

}  // namespace doorkit
