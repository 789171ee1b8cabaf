#include "kit/terminal/avatar_area.h"

#include <string>

#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

namespace doorkit {

namespace {

constexpr char kLead = 22;  // ^V
constexpr std::size_t kMaxByte = 255;

char Byte(int value) { return static_cast<char>(value & 0xFF); }

// Unlike SetColor's, this attribute is not masked: a background of 8-15
// sets the blink bit.
int Attribute(std::int16_t fg, std::int16_t bg) { return bg * 16 + fg; }

// The caller's screen and the local one get the same bytes; nothing at all
// reaches a caller that does not speak AVATAR.
void SendAvatar(Session& s, std::initializer_list<int> bytes) {
  if (!CallerDialect(s).areaCodes) return;
  std::string code{kLead};
  for (int b : bytes) code += Byte(b);
  EmitText(s, code);
}

void AppendPatternCode(std::string& out, std::string_view pattern, std::size_t count) {
  out += kLead;
  out += '\x19';
  out += Byte(static_cast<int>(pattern.size()));
  out.append(pattern);
  out += Byte(static_cast<int>(count));
}

}  // namespace

void AvatarClearArea(Session& s, std::int16_t rows, std::int16_t cols, std::int16_t fg,
                     std::int16_t bg) {
  if (CallerDialect(s).areaCodes) SettleWrap(s);  // the area begins at the cursor
  SendAvatar(s, {12, Attribute(fg, bg), rows, cols});
}

// The fill needs a character: without one the code would be a byte short and
// the terminal would take the next output as part of it.
void AvatarInitArea(Session& s, std::int16_t rows, std::int16_t cols, std::int16_t fg,
                    std::int16_t bg, std::string_view ch) {
  if (ch.empty()) return;
  if (CallerDialect(s).areaCodes) SettleWrap(s);
  SendAvatar(s, {13, Attribute(fg, bg), static_cast<unsigned char>(ch[0]), rows, cols});
}

void AvatarScrollUp(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                    std::int16_t right, std::int16_t lines) {
  SendAvatar(s, {10, lines, top, left, bottom, right});
}

void AvatarScrollDown(Session& s, std::int16_t top, std::int16_t left, std::int16_t bottom,
                      std::int16_t right, std::int16_t lines) {
  SendAvatar(s, {11, lines, top, left, bottom, right});
}

void AvatarDeleteChar(Session& s) { SendAvatar(s, {14}); }

void AvatarInsertMode(Session& s) { SendAvatar(s, {9}); }

// Length and count are one byte each. A longer run is sent as several codes
// of at most 255 repeats, and a pattern longer than 255 bytes as its pieces,
// one repeat each, so the screen shows the same and nothing is read as a
// count that is not one. A negative count repeats nothing and sends nothing.
void AvatarRepeatPattern(Session& s, std::string_view pattern, std::int16_t count) {
  if (!CallerDialect(s).areaCodes || count < 0) return;
  std::string codes;
  if (pattern.size() <= kMaxByte) {
    std::size_t left = static_cast<std::size_t>(count);
    do {
      const std::size_t run = left < kMaxByte ? left : kMaxByte;
      AppendPatternCode(codes, pattern, run);
      left -= run;
    } while (left > 0);
  } else {
    for (std::int16_t i = 0; i < count; ++i)
      for (std::size_t at = 0; at < pattern.size(); at += kMaxByte)
        AppendPatternCode(codes, pattern.substr(at, kMaxByte), 1);
  }
  EmitText(s, codes);
}

}  // namespace doorkit
