#include "kit/call/input_field.h"

#include "kit/call/key_reader.h"
#include "kit/screen/emulator.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

constexpr char kBackspace = 8;
constexpr char kEnter = 13;
constexpr char kDelete = 127;  // what most terminals' Backspace key sends

// A control byte is never typed: echoed, it would act on both screens (a
// form feed clears the window, ^V starts an AVATAR code).
bool IsControl(char ch) { return static_cast<unsigned char>(ch) < 32; }

std::string WithoutTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// A text terminal gets no bar: its blanks could not be stepped back over,
// and the typing would land after them.
void DrawBar(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
             const std::string& text) {
  SetColor(s, fg, bg);
  SendText(s, text);
  if (CallerDialect(s).textOnly) return;
  const auto rest = static_cast<std::int16_t>(maxLength - static_cast<int>(text.size()));
  RepeatChar(s, " ", rest);
  CursorLeft(s, rest);
}

void EraseLast(Session& s) {
  if (CallerDialect(s).textOnly) return EraseBack(s, 1);
  CursorLeft(s, 1);
  SendText(s, " ");
  CursorLeft(s, 1);
}

}  // namespace

std::string InputField(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
                       std::string_view initial, std::string_view mask,
                       std::string_view autoEnter) {
  const bool yes = autoEnter == "Y" || autoEnter == "y";
  return InputField(s, maxLength, fg, bg, initial, mask, yes ? AutoEnter::Yes : AutoEnter::No);
}

std::string InputField(Session& s, std::int16_t maxLength, std::int16_t fg, std::int16_t bg,
                       std::string_view initial, std::string_view mask, AutoEnter autoEnter) {
  ShowLocalCursor(s, true);
  std::string text = WithoutTrailingBlanks(initial);
  if (maxLength >= 1) DrawBar(s, maxLength, fg, bg, text);

  KeyReader keys;
  for (;;) {
    std::int16_t fromLocal = 0;
    // Nothing yet, a local extended key or a caller's escape sequence.
    const std::string key = keys.Next(s, fromLocal);
    if (key.size() != 1) continue;
    const char ch = key[0];
    if (ch == kBackspace || ch == kDelete) {
      if (!text.empty()) {
        text.pop_back();
        EraseLast(s);
      }
      continue;
    }
    if (ch == kEnter) {
      SetColor(s, 0, 0);
      break;
    }
    // ESC among the control bytes.
    if (IsControl(ch) || (maxLength == 1 && ch == ' ')) continue;
    if (static_cast<int>(text.size()) >= maxLength) continue;
    SendText(s, mask.empty() ? key : std::string(mask));
    text += ch;
    if (static_cast<int>(text.size()) == maxLength && autoEnter == AutoEnter::Yes) {
      s.enterAfterAnswer = fromLocal;
      break;
    }
  }
  ShowLocalCursor(s, false);
  return text;
}

}  // namespace doorkit
