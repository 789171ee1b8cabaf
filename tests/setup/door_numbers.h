#pragma once
// The door's rule for a number in its files, written out here because the
// set-up program and its tests link nothing of the door: the decimal number
// at the start, leading blanks skipped, 0 when there is none, rounded to the
// nearest whole number with halves to the even neighbour.
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ws41cfg {

inline double DoorReadNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t start = i, digits = 0;
  auto isDigit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (isDigit(i)) ++i, ++digits;
  if (i < text.size() && text[i] == '.')
    for (++i; isDigit(i); ++i) ++digits;
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (isDigit(j)) {
      while (isDigit(j)) ++j;
      i = j;
    }
  }
  std::string number(text.substr(start, i - start));
  return std::nearbyint(std::strtod(number.c_str(), nullptr));
}

}  // namespace ws41cfg
