#include "kit/call/menu.h"

#include <string>

#include "kit/call/key_reader.h"
#include "kit/startup/capitals.h"
#include "kit/terminal/boxes.h"
#include "kit/terminal/clock.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

constexpr char kEnter = 13;
constexpr char kEscape = 27;
constexpr float kChoiceShown = 0.4f;

struct Menu {
  std::int16_t top, left, right;
  std::int16_t itemFg, hotFg, barFg, barBg, bg;
  const TextList& items;
};

// The keypad's 8 and 2, the local cursor keys, and the caller's (ESC [ A
// and B, or ESC O A and B from a terminal left in application mode).
bool IsUp(const std::string& key) {
  return key == "8" || key == std::string("\0H", 2) || key == "\x1b[A" || key == "\x1bOA";
}
bool IsDown(const std::string& key) {
  return key == "2" || key == std::string("\0P", 2) || key == "\x1b[B" || key == "\x1bOB";
}

// The character after the first "&", unless that "&" is doubled.
bool HotKey(const std::string& item, char& key) {
  const std::size_t amp = item.find('&');
  if (amp == std::string::npos || amp + 1 >= item.size() || item[amp + 1] == '&') return false;
  key = item[amp + 1];
  return true;
}

void Blanks(Session& s, int count) {
  if (count > 0) PrintText(s, std::string(static_cast<std::size_t>(count), ' '));
}

void DrawItem(Session& s, const Menu& m, std::size_t index, bool highlighted) {
  const std::string& item = m.items[index];
  const std::int16_t fg = highlighted ? m.barFg : m.itemFg;
  const std::int16_t bg = highlighted ? m.barBg : m.bg;
  const int width = m.right - m.left;
  const int length = static_cast<int>(item.size());
  GotoXY(s, static_cast<std::int16_t>(m.top + index + 1), static_cast<std::int16_t>(m.left + 2));
  SetColor(s, fg, bg);
  const std::size_t amp = item.find('&');
  if (amp == std::string::npos) {
    PrintText(s, item);
    return Blanks(s, width - 3 - length);
  }
  PrintText(s, item.substr(0, amp));
  if (amp + 1 < item.size() && item[amp + 1] == '&') {
    PrintText(s, item.substr(amp + 1));
  } else {
    SetColor(s, m.hotFg, bg);
    PrintText(s, item.substr(amp + 1, 1));
    SetColor(s, fg, bg);
    if (amp + 2 < item.size()) PrintText(s, item.substr(amp + 2));
  }
  Blanks(s, width - 2 - length);
}

void MoveBar(Session& s, const Menu& m, std::size_t& current, std::size_t to) {
  DrawItem(s, m, current, false);
  current = to;
  DrawItem(s, m, current, true);
}

// The first item whose hot key is the key, in either case; n when none.
std::size_t FindHotKey(const Menu& m, const std::string& key) {
  char hot = 0;
  for (std::size_t i = 0; i < m.items.size(); ++i)
    if (key.size() == 1 && HotKey(m.items[i], hot) && Capital(hot) == Capital(key[0])) return i;
  return m.items.size();
}

}  // namespace

std::int16_t LightBarMenu(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                          std::int16_t right, std::string_view title, std::string_view footer,
                          std::int16_t style, std::int16_t frameFg, std::int16_t shadowFg,
                          std::int16_t bg, std::int16_t titleFg, std::int16_t itemFg,
                          std::int16_t hotFg, std::int16_t barFg, std::int16_t barBg,
                          const TextList& items) {
  DrawBox(s, top, left, bottom, right, title, footer, style, frameFg, shadowFg, bg, titleFg);
  // Without an item there is nothing to highlight or choose.
  if (items.empty()) return -1;
  const Menu m{top, left, right, itemFg, hotFg, barFg, barBg, bg, items};
  const std::size_t n = items.size();
  for (std::size_t i = 0; i < n; ++i) DrawItem(s, m, i, i == 0);
  std::size_t current = 0;
  KeyReader keys;
  for (;;) {
    std::int16_t fromLocal = 0;
    const std::string key = keys.Next(s, fromLocal);
    // ESC alone ends the menu. The caller's has waited for a sequence to
    // follow; the sysop's waits as long, as the caller's would.
    if (key == std::string(1, kEscape)) {
      if (fromLocal != 0)
        TimedWait(s, KeyReader::kSequenceByteWait, kWakeOnNothing, [] { return false; });
      return -1;
    }
    if (IsUp(key)) {
      MoveBar(s, m, current, current == 0 ? n - 1 : current - 1);
    } else if (IsDown(key)) {
      MoveBar(s, m, current, current == n - 1 ? 0 : current + 1);
    } else if (key == std::string(1, kEnter)) {
      return static_cast<std::int16_t>(current + 1);
    } else if (const std::size_t found = FindHotKey(m, key); found < n) {
      MoveBar(s, m, current, found);
      TimedWait(s, kChoiceShown, kWakeOnNothing, [] { return false; });
      return static_cast<std::int16_t>(found + 1);
    }
  }
}

}  // namespace doorkit
