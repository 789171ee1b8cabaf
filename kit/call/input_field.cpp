#include "kit/call/input_field.h"

#include "kit/screen/emulator.h"
#include "kit/call/get_key.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kEscape = 27;

bool IsYes(std::string_view flag) { return flag == "Y" || flag == "y"; }

std::string WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

void DrawBar(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
             const std::string& text) {
  SetColor(s, fg, bg);
  SendText(s, text);
  const auto rest = static_cast<std::int16_t>(maxLength - static_cast<int>(text.size()));
  RepeatChar(s, " ", rest);
  CursorLeft(s, rest);
}

}  // namespace

std::string InputField(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
                       std::string_view initial, std::string_view mask,
                       std::string_view autoEnter) {
  ShowLocalCursor(s, true);
  std::string text = WithoutTrailingBlanks(initial);
  if (maxLength >= 1) DrawBar(s, maxLength, fg, bg, text);

  for (;;) {
    std::int16_t fromLocal = 0;
    std::string key = GetKey(s, fromLocal);
    if (key.empty() || key.size() == 2) continue;
    const char ch = key[0];
    if (maxLength == 1 && ch == ' ') continue;
    if (ch == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        CursorLeft(s, 1);
        SendText(s, " ");
        CursorLeft(s, 1);
      }
      continue;
    }
    if (ch == kEnter) {
      SetColor(s, 0, 0);
      break;
    }
    if (ch == kEscape || static_cast<int>(text.size()) >= maxLength) continue;
    SendText(s, mask.empty() ? key : std::string(mask));
    text += ch;
    if (static_cast<int>(text.size()) == maxLength && IsYes(autoEnter)) break;
  }
  ShowLocalCursor(s, false);
  return text;
}

}  // namespace doorkit
