#include "kit/terminal/boxes.h"

#include <cmath>
#include <string>

#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

struct Frame {
  char topLeft, topRight, horizontal, bottomLeft, bottomRight, vertical;
};

constexpr Frame kSingle = {'\xda', '\xbf', '\xc4', '\xc0', '\xd9', '\xb3'};
constexpr Frame kDouble = {'\xc9', '\xbb', '\xcd', '\xc8', '\xbc', '\xba'};

struct Box {
  std::int16_t top, left, bottom, right;
  Frame frame;
  bool shadow;  // style 1
  std::int16_t frameFg, shadowFg, bg, titleFg;
};

void Send(Session& s, char ch) { SendText(s, std::string_view(&ch, 1)); }

std::int16_t Inner(const Box& b) { return static_cast<std::int16_t>(b.right - b.left - 1); }

// The centre of an edge, halves to the even column.
std::int16_t Centred(const Box& b, std::string_view text) {
  const double column = (b.right - static_cast<double>(text.size()) + b.left + 1) / 2.0;
  return static_cast<std::int16_t>(std::nearbyint(column));
}

void EdgeText(Session& s, const Box& b, std::int16_t row, std::string_view text) {
  SetColor(s, b.titleFg, b.bg);
  GotoXY(s, row, Centred(b, text));
  SendText(s, text);
}

void TopEdge(Session& s, const Box& b) {
  GotoXY(s, b.top, b.left);
  Send(s, b.frame.topLeft);
  RepeatChar(s, std::string_view(&b.frame.horizontal, 1), Inner(b));
  if (b.shadow) SetColor(s, b.shadowFg, b.bg);
  Send(s, b.frame.topRight);
}

void InnerRow(Session& s, const Box& b, std::int16_t row) {
  GotoXY(s, row, b.left);
  SetColor(s, b.frameFg, b.bg);
  Send(s, b.frame.vertical);
  SetColor(s, 0, b.bg);
  RepeatChar(s, " ", static_cast<std::int16_t>(b.right - s.emulator.CursorCol));
  SetColor(s, b.frameFg, b.bg);
  if (b.shadow) SetColor(s, b.shadowFg, b.bg);
  Send(s, b.frame.vertical);
}

void BottomEdge(Session& s, const Box& b) {
  GotoXY(s, b.bottom, b.left);
  if (b.shadow) SetColor(s, b.frameFg, b.bg);
  Send(s, b.frame.bottomLeft);
  if (b.shadow) SetColor(s, b.shadowFg, b.bg);
  RepeatChar(s, std::string_view(&b.frame.horizontal, 1), Inner(b));
  Send(s, b.frame.bottomRight);
}

}  // namespace

void DrawBox(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
             std::int16_t right, std::string_view title, std::string_view footer,
             std::int16_t style, std::int16_t frameFg, std::int16_t shadowFg, std::int16_t bg,
             std::int16_t titleFg) {
  if (CallerDialect(s).textOnly) return;
  // Only the three styles have frame characters; any other draws nothing.
  if (style < 1 || style > 3) return;
  const Box b{top,        left,    bottom,   right, style == 3 ? kDouble : kSingle,
              style == 1, frameFg, shadowFg, bg,    titleFg};
  SetColor(s, frameFg, bg);
  TopEdge(s, b);
  EdgeText(s, b, top, title);
  for (std::int16_t i = 1; i <= bottom - top - 1; ++i)
    InnerRow(s, b, static_cast<std::int16_t>(top + i));
  BottomEdge(s, b);
  EdgeText(s, b, bottom, footer);
  SetColor(s, 0, 0);
}

}  // namespace doorkit
