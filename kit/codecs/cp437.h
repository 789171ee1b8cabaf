#pragma once
// Code page 437, the PC's character set, as Unicode: how the sysop's UTF-8
// terminal shows a cell, how a character typed there becomes a PC key, and
// the same both ways for a caller whose terminal speaks UTF-8.
#include <cstdint>
#include <string>

namespace doorkit {

/// The glyph of a byte as the PC's screen draws it; bytes 0-31 and 127 are
/// glyphs too (a cell never holds a control code), and byte 0 is a blank.
char32_t Cp437ToUnicode(std::uint8_t b);
/// The same, encoded as UTF-8, appended to out.
void AppendCp437AsUtf8(std::string& out, std::uint8_t b);
/// The code page 437 byte for a character, or -1 when it has none.
int UnicodeToCp437(char32_t c);

/// The select-graphic-rendition sequence that shows a PC attribute (16
/// foregrounds, 8 backgrounds, blink) on an xterm-like terminal.
std::string SgrForAttribute(std::uint8_t attr);

}  // namespace doorkit
