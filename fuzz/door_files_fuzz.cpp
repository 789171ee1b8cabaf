// The door's readers of outside files (options file, lock-out list, message
// store) and the filter that makes caller text inert, fed arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/inert_text.h"
#include "door/message_store.h"
#include "door/options.h"
#include "door/options_text.h"
#include "kit/startup/text_lines.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether text still holds something a BBS would take for a code.
bool HoldsCode(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 32 || b == 127) return true;
    if (text[i] != '@') continue;
    if (i + 3 < text.size() && (text[i + 1] == 'X' || text[i + 1] == 'x') && IsHex(text[i + 2]) &&
        IsHex(text[i + 3]))
      return true;
    std::size_t close = text.find('@', i + 1);
    if (close != std::string_view::npos && close > i + 1 &&
        text.substr(i + 1, close - i - 1).find(' ') == std::string_view::npos)
      return true;
  }
  return false;
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

void CheckInert(std::string_view text) {
  std::string inert = ws41::InertText(text);
  Check(!HoldsCode(inert));
  Check(IsSubsequence(inert, text));
  Check(ws41::InertText(inert) == inert);
}

// What an item reads back as from the store: quoted items lose their quotes.
std::string AsStored(const std::string& item) {
  bool quoted = item.find(',') != std::string::npos || item.starts_with('"') ||
                item.starts_with(' ') || item.ends_with(' ');
  std::string out = item;
  if (quoted)
    for (char& c : out)
      if (c == '"') c = '\'';
  return out;
}

void CheckStore(std::string_view content) {
  ws41::StoredMessage read = ws41::ParseStore(content);
  ws41::StoredMessage inert{ws41::InertText(read.Author), {}};
  for (std::size_t i = 0; i < inert.Lines.size(); ++i)
    inert.Lines[i] = ws41::InertText(read.Lines[i]);
  ws41::StoredMessage back = ws41::ParseStore(ws41::FormatStore(inert));
  Check(back.Author == AsStored(inert.Author));
  for (std::size_t i = 0; i < inert.Lines.size(); ++i)
    Check(back.Lines[i] == AsStored(inert.Lines[i]));
}

void CheckLockOutList(std::string_view content) {
  const doorkit::TextLines lines = doorkit::SplitLines(content);
  std::string key = ws41::ToCapitals(lines.lines.empty() ? std::string() : lines.lines[0]);
  Check(content.empty() || ws41::ListHolds(content, key));
  (void)ws41::ListHolds(content, key + "\x01");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string reason;
  if (auto options = ws41::ParseOptions(bytes, reason)) Check(reason.empty());
  else Check(!reason.empty() && reason.find('\n') == std::string::npos);
  CheckLockOutList(bytes);
  CheckStore(bytes);
  CheckInert(bytes);
  return 0;
}
