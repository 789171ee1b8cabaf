#include "door/message_store.h"

#include <vector>

#include "door/door_files.h"
#include "kit/startup/text_lines.h"

namespace ws41 {

namespace {

constexpr std::size_t kItems = 8;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The next item of line, taken off its front together with its comma.
// Returns whether a comma ended it (another item follows on the line).
bool TakeItem(std::string_view& line, std::string& item) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  std::size_t comma;
  if (!line.empty() && line.front() == '"') {
    std::size_t close = line.find('"', 1);
    item = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    // What follows the closing quote up to the comma is not part of the item.
    comma = close == std::string_view::npos ? close : line.find(',', close);
  } else {
    comma = line.find(',');
    item = Trimmed(line.substr(0, comma));
  }
  if (comma == std::string_view::npos) {
    line = {};
    return false;
  }
  line.remove_prefix(comma + 1);
  return true;
}

std::vector<std::string> ReadItems(std::string_view content) {
  std::vector<std::string> items;
  for (const std::string& text : doorkit::SplitLines(content).lines) {
    std::string_view line = text;
    std::string item;
    bool more = true;
    while (more && items.size() < kItems) {
      more = TakeItem(line, item);
      items.push_back(item);
    }
    if (items.size() == kItems) break;
  }
  items.resize(kItems);
  return items;
}

bool NeedsQuotes(std::string_view item) {
  return item.find(',') != std::string_view::npos || item.starts_with('"') ||
         item.starts_with(' ') || item.ends_with(' ');
}

std::string StoreLine(std::string_view item) {
  if (!NeedsQuotes(item)) return std::string(item) + "\r\n";
  std::string quoted(item);
  for (char& c : quoted)
    if (c == '"') c = '\'';
  return '"' + quoted + "\"\r\n";
}

}  // namespace

StoredMessage ParseStore(std::string_view content) {
  auto items = ReadItems(content);
  StoredMessage m;
  m.Author = items[0];
  for (std::size_t i = 0; i < m.Lines.size(); ++i) m.Lines[i] = items[i + 1];
  return m;
}

std::string FormatStore(const StoredMessage& message) {
  std::string content = StoreLine(message.Author);
  for (const auto& line : message.Lines) content += StoreLine(line);
  return content;
}

}  // namespace ws41
