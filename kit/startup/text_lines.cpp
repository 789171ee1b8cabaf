#include "kit/startup/text_lines.h"

namespace doorkit {

TextLines SplitLines(std::string_view bytes) {
  TextLines text;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      text.lines.emplace_back(bytes.substr(start));
      text.ends.emplace_back();
      break;
    }
    std::size_t endLength =
        bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    text.lines.emplace_back(bytes.substr(start, end - start));
    text.ends.emplace_back(bytes.substr(end, endLength));
    start = end + endLength;
  }
  return text;
}

}  // namespace doorkit
