#include "setup/answers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ws41cfg {

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// Whether text is exactly one decimal number: [sign] digits [. digits]
// [E|D [sign] digits], with at least one digit before the exponent.
bool IsDecimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t mantissa = i;
  i = SkipDigits(text, i);
  std::size_t digits = i - mantissa;
  if (i < text.size() && text[i] == '.') {
    std::size_t fraction = ++i;
    i = SkipDigits(text, i);
    digits += i - fraction;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent = i;
    i = SkipDigits(text, i);
    if (i == exponent) return false;
  }
  return i == text.size();
}

std::optional<float> Fits(double value) {
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return std::nullopt;
  return static_cast<float>(value);
}

std::optional<float> ParseDecimal(std::string_view text) {
  if (!IsDecimal(text)) return std::nullopt;
  std::string number(text);
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  // strtof rounds once, straight to single precision; the syntax is already
  // checked, so it cannot take hexadecimal floats or "inf" from the sysop.
  errno = 0;
  float value = std::strtof(number.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

int DigitValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// "&H1F" or "&O17": a whole number, never negative.
std::optional<float> ParseRadix(std::string_view text) {
  if (text.size() < 3 || text[0] != '&') return std::nullopt;
  int base = 0;
  if (text[1] == 'H' || text[1] == 'h') base = 16;
  if (text[1] == 'O' || text[1] == 'o') base = 8;
  if (base == 0) return std::nullopt;
  double value = 0;
  for (char c : text.substr(2)) {
    int digit = DigitValue(c);
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > std::numeric_limits<float>::max()) return std::nullopt;
  }
  return Fits(value);
}

}  // namespace

std::optional<std::string> ParseTextAnswer(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  std::string_view text = TrimBlanks(line);
  if (!text.empty() && text.front() == '"') {
    std::size_t close = text.find('"', 1);
    if (close != text.size() - 1) return std::nullopt;
    return std::string(text.substr(1, close - 1));
  }
  if (text.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

std::optional<float> ParseNumberAnswer(std::string_view line) {
  std::string_view text = TrimBlanks(line);
  if (text.empty()) return 0.0f;
  if (text.front() == '&') return ParseRadix(text);
  return ParseDecimal(text);
}

double DoorReadsAs(float value) { return std::nearbyint(static_cast<double>(value)); }

std::string FormatNumber(float value) {
  if (value == 0) value = 0;  // "-0" typed is written as 0
  char digits[64];
  auto end = std::to_chars(digits, digits + sizeof digits, std::fabs(value)).ptr;
  std::string out(value < 0 ? "-" : " ");
  for (const char* p = digits; p != end; ++p) out += *p == 'e' ? 'E' : *p;
  return out + ' ';
}

}  // namespace ws41cfg
