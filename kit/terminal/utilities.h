#pragma once
// Small utilities the kit offers beside its output operations.
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

bool IsLetter(std::string_view text);
std::int16_t MaxOf(std::int16_t a, std::int16_t b);
std::int16_t MinOf(std::int16_t a, std::int16_t b);
void FindLast(std::string_view text, std::string_view pattern, std::int16_t& position);
void SortList(TextList& list);
std::int16_t DetectNetwork();   // no such network software on Linux: 0
std::uint16_t GetVideoSegment(const Session& s);
// The named file (a DOS-style name) opened for binary writing: created, or
// emptied when it exists. A stream that is not open when it cannot be.
std::ofstream OpenForOutput(const std::string& name);

}  // namespace doorkit
