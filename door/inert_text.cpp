#include "door/inert_text.h"

namespace ws41 {

namespace {

bool IsControl(unsigned char b) { return b < 32 || b == 127; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Length of the "@" code that starts at text[at], 0 when none does.
std::size_t CodeAt(std::string_view text, std::size_t at) {
  if (text[at] != '@') return 0;
  std::string_view rest = text.substr(at + 1);
  if (rest.size() >= 3 && (rest[0] == 'X' || rest[0] == 'x') && IsHexDigit(rest[1]) &&
      IsHexDigit(rest[2]))
    return 4;
  std::size_t word = 0;
  while (word < rest.size() && rest[word] != '@' && rest[word] != ' ') ++word;
  if (word > 0 && word < rest.size() && rest[word] == '@') return word + 2;
  return 0;
}

// One left-to-right pass; true when it removed a code.
bool RemoveCodes(std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool removed = false;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t n = CodeAt(text, i)) {
      i += n;
      removed = true;
    } else {
      out += text[i++];
    }
  }
  text.swap(out);
  return removed;
}

}  // namespace

std::string InertText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!IsControl(static_cast<unsigned char>(c))) out += c;
  while (RemoveCodes(out)) {
  }
  return out;
}

}  // namespace ws41
