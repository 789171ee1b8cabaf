#include "kit/terminal/utilities.h"

#include <algorithm>

#include "kit/platform/files.h"

namespace doorkit {

// Only the first character counts; an empty text is no letter.
bool IsLetter(std::string_view text) {
  if (text.empty()) return false;
  const char c = text[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::int16_t MaxOf(std::int16_t a, std::int16_t b) { return a > b ? a : b; }

std::int16_t MinOf(std::int16_t a, std::int16_t b) { return a < b ? a : b; }

// Tries every start from the text's last position back to its first, so an
// empty pattern is found at the last position and an empty text finds nothing.
void FindLast(std::string_view text, std::string_view pattern, std::int16_t& position) {
  position = 0;
  for (std::size_t start = text.size(); start >= 1; --start) {
    if (text.substr(start - 1, pattern.size()) == pattern) {
      position = static_cast<std::int16_t>(start);
      return;
    }
  }
}

// Ascending byte order (std::string compares its bytes unsigned), the order
// the kit's neighbour-swapping sort has always produced.
void SortList(TextList& list) { std::stable_sort(list.begin(), list.end()); }

// The network software the kit looks for (VINES, a DOS redirector, NetWare
// IPX) has no counterpart to find on Linux.
std::int16_t DetectNetwork() { return 0; }

std::uint16_t GetVideoSegment(const Session& s) { return s.emulator.VideoSegment; }

std::ofstream OpenForOutput(const std::string& name) {
  return std::ofstream(ResolveDosPath(name), std::ios::binary | std::ios::trunc);
}

}  // namespace doorkit
