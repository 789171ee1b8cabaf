#pragma once
// How the sysop's typed answers are read, and how a number goes into a file.
#include <optional>
#include <string>
#include <string_view>

namespace ws41cfg {

// A text answer: blanks dropped at both ends; an answer in double quotes is
// taken without them and may hold commas and keep its blanks. Nothing when
// the answer must be typed again (a comma outside quotes, an unclosed quote,
// anything after the closing quote, a control byte such as NUL, CR or ESC,
// which would break the line it is written into or act on a screen).
std::optional<std::string> ParseTextAnswer(std::string_view line);

// A number answer: one decimal number (sign, digits, point, exponent), or
// &H hexadecimal or &O octal, blanks around it allowed; empty is 0. Held in
// single precision, as the door's set-up always held it. Nothing when the
// answer is not one number or does not fit single precision.
std::optional<float> ParseNumberAnswer(std::string_view line);

// The whole number the door reads from the line of value: rounded to the
// nearest, halves to the even neighbour.
double DoorReadsAs(float value);

// A number as the door's files hold it: " 2 ", "-2 ", " 2.5 ". The digits
// are the shortest that read back as the same value.
std::string FormatNumber(float value);

}  // namespace ws41cfg
