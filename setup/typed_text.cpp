#include "setup/typed_text.h"

#include <algorithm>
#include <cstdint>

namespace ws41cfg {

namespace {

// Bytes 128-255 of code page 437, in order.
constexpr const char* kUpperHalf =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when
// the bytes there are not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& code) {
  auto b = static_cast<std::uint8_t>(text[i]);
  std::size_t length = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (length == 0 || b >= 0xF8 || i + length > text.size()) return 0;
  code = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    auto next = static_cast<std::uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3F);
  }
  return length;
}

char Cp437Byte(char32_t code) {
  std::string_view table(kUpperHalf);
  char32_t entry = 0;
  for (std::size_t i = 0, index = 0; i < table.size(); ++index) {
    std::size_t length = DecodeUtf8(table, i, entry);
    if (entry == code) return static_cast<char>(0x80 + index);
    i += length;
  }
  return '?';
}

// Past an escape sequence starting at text[i] (ESC): ESC [ ... final,
// ESC O x, or ESC and one more byte.
std::size_t SkipEscape(std::string_view text, std::size_t i) {
  ++i;
  if (i < text.size() && (text[i] == '[' || text[i] == 'O')) {
    bool csi = text[i++] == '[';
    while (csi && i < text.size() && (text[i] < 0x40 || text[i] > 0x7E)) ++i;
  }
  return std::min(i + 1, text.size());
}

}  // namespace

std::string TypedAtTerminal(std::string_view typed) {
  std::string out;
  for (std::size_t i = 0; i < typed.size();) {
    auto b = static_cast<std::uint8_t>(typed[i]);
    if (b == 0x1B) {
      i = SkipEscape(typed, i);
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      ++i;
      continue;
    }
    char32_t code = 0;
    std::size_t length = b >= 0x80 ? DecodeUtf8(typed, i, code) : 0;
    out += length == 0 ? typed[i] : Cp437Byte(code);
    i += length == 0 ? 1 : length;
  }
  return out;
}

}  // namespace ws41cfg
