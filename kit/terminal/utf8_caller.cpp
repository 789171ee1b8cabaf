#include "kit/terminal/utf8_caller.h"

#include "kit/codecs/cp437.h"
#include "kit/screen/emulator.h"

namespace doorkit {

// The emulator, which draws the text a byte at a time, says of each byte
// from 128 up whether it is a character or part of a code.
std::string DrawForUtf8Caller(Session& s, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (b < 0x80 || HighByteIsCodeData(s)) out += ch;
    else AppendCp437AsUtf8(out, b);
    LocalEmulator(s, b);
  }
  return out;
}

}  // namespace doorkit
