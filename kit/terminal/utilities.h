#pragma once
// Small utilities the kit offers beside its output operations.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

/// Whether text begins with a letter A-Z or a-z; an empty text is none.
bool IsLetter(std::string_view text);
/// The larger and the smaller of a and b.
///@{
std::int16_t MaxOf(std::int16_t a, std::int16_t b);
std::int16_t MinOf(std::int16_t a, std::int16_t b);
///@}
/// Sets position to where pattern last begins in text, counted from 1, or
/// to 0 when it is not there (an empty pattern is found at the last place).
void FindLast(std::string_view text, std::string_view pattern, std::int16_t& position);
/// Sorts list in ascending byte order, equal entries kept in their order.
void SortList(TextList& list);
std::int16_t DetectNetwork();  ///< no such network software on Linux: 0
/// The PC's video segment as the local screen has it: 0xB000 mono, 0xB800 colour.
std::uint16_t GetVideoSegment(const Session& s);

/// The named file (a DOS-style name) opened for binary writing: created, or
/// emptied when it exists. A stream that is not open when it cannot be.
std::ofstream OpenForOutput(const std::string& name);

}  // namespace doorkit
