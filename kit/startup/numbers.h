#pragma once
// Numbers read from text the way the door's files have always been read:
// the decimal number at the start, leading blanks skipped, 0 when there is
// none, rounded to the nearest whole number with halves to the even one.
#include <cstdint>
#include <optional>
#include <string_view>

namespace doorkit {

/// The decimal number at the start of text (sign, digits, a point and an
/// exponent allowed), or nothing when the text does not start with one.
std::optional<double> LeadingNumber(std::string_view text);

/// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
double RoundHalfEven(double value);

/// LeadingNumber rounded, 0 when there is none.
double ReadNumber(std::string_view text);

/// ReadNumber kept within 16 or 32 bits: a value beyond the range is held at
/// its nearest end, so a file cannot wrap a field round to a negative.
///@{
std::int16_t ReadInt16(std::string_view text);
std::int32_t ReadInt32(std::string_view text);
///@}

/// Whether ReadNumber's value fits 16 bits and the text held a number at all.
bool IsInt16Number(std::string_view text);

}  // namespace doorkit
