#pragma once
// Upper-casing for comparisons, the way the door's files and command line
// have always been compared: only the letters a-z change, every other byte
// (code page 437 letters above 127 included) stays as it is.
#include <string>
#include <string_view>

namespace doorkit {

/// c in capitals: only a-z change.
constexpr char Capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// text with a-z in capitals, every other byte as it is.
inline std::string Capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Capital(c);
  return out;
}

}  // namespace doorkit
