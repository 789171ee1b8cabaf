#include "kit/call/wait_for_enter.h"

#include "kit/call/get_key.h"
#include "kit/terminal/codes.h"

namespace doorkit {

void WaitForEnter(Session& s, std::string_view text, std::int16_t fg, std::int16_t bg,
                  std::int16_t row, std::int16_t col) {
  if (CallerDialect(s).textOnly) return;
  PrintAt(s, row, col, text, fg, bg);
  std::int16_t fromLocal = 0;
  while (GetKey(s, fromLocal) != "\r") {
  }
}

}  // namespace doorkit
