#include "kit/startup/numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace doorkit {

std::optional<double> LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    std::size_t expDigits = 0;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j, ++expDigits;
    if (expDigits > 0) i = j;
  }
  std::string number(text.substr(start, i - start));
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  double value = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value))
    value = value < 0 ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
  return value;
}

double RoundHalfEven(double value) { return std::nearbyint(value); }

double ReadNumber(std::string_view text) {
  auto n = LeadingNumber(text);
  return n ? RoundHalfEven(*n) : 0.0;
}

namespace {
template <typename Int>
Int Held(double value) {
  if (value < std::numeric_limits<Int>::min()) return std::numeric_limits<Int>::min();
  if (value > std::numeric_limits<Int>::max()) return std::numeric_limits<Int>::max();
  return static_cast<Int>(value);
}
}  // namespace

std::int16_t ReadInt16(std::string_view text) { return Held<std::int16_t>(ReadNumber(text)); }
std::int32_t ReadInt32(std::string_view text) { return Held<std::int32_t>(ReadNumber(text)); }

bool IsInt16Number(std::string_view text) {
  auto n = LeadingNumber(text);
  if (!n) return false;
  double v = RoundHalfEven(*n);
  return v >= std::numeric_limits<std::int16_t>::min() &&
         v <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace doorkit
