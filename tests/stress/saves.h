#pragma once
// What a save leaves behind, as the BBS reads it: the message store and the
// two screens of the options in Bbs (AUTO.ANS, AUTO.ASC), built here from the
// messages so that a file can be checked to be exactly one save's.
#include <array>
#include <optional>
#include <string>

#include "stress/door_process.h"

namespace ws41::stress {

struct Message {
  std::string author;
  std::array<std::string, 7> lines;
  bool operator==(const Message&) const = default;
  std::string Key() const {
    std::string key = author;
    for (const auto& l : lines) key += "|" + l;
    return key;
  }
};

inline std::string StoreText(const Message& m) {
  std::string text = m.author + "\r\n";
  for (const auto& l : m.lines) text += l + "\r\n";
  return text;
}

inline std::optional<Message> ParseStoreText(const std::string& text) {
  auto lines = CrLfLines(text);
  if (lines.size() != 8 || text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
    return std::nullopt;
  Message m{lines[0], {}};
  for (int i = 0; i < 7; ++i) m.lines[i] = lines[1 + i];
  return m;
}

inline std::string ScreenText(bool ansi, const Message& now, const Message& earlier) {
  std::string s = "@CLS@\r\n" + std::string(ansi ? "\x1b[0;1;34m" : "") +
                  "Wallscrawl v4.10\r\n\r\n" + (ansi ? "\x1b[0;1m" : "") + now.author +
                  " just joyfully announced:\r\n\r\n";
  for (const auto& l : now.lines) s += l + "\r\n";
  s += "\r\n@PAUSE@\r\n\r\nAwhile back, " + earlier.author + " had to say this:\r\n\r\n";
  for (const auto& l : earlier.lines) s += l + "\r\n";
  return s + "\r\n@PAUSE@\r\n@CLS@\r\n";
}

struct Save {
  Message now, earlier;
};

// The save a screen file shows, if it is one whole screen of that kind.
inline std::optional<Save> ParseScreen(bool ansi, const std::string& text) {
  auto lines = CrLfLines(text);
  if (lines.size() != 27) return std::nullopt;
  const std::string announce = " just joyfully announced:";
  std::string who = lines[3].substr(ansi ? 6 : 0);
  if (who.size() < announce.size()) return std::nullopt;
  Save save;
  save.now.author = who.substr(0, who.size() - announce.size());
  const std::string awhile = "Awhile back, ", had = " had to say this:";
  if (lines[15].size() < awhile.size() + had.size()) return std::nullopt;
  save.earlier.author =
      lines[15].substr(awhile.size(), lines[15].size() - awhile.size() - had.size());
  for (int i = 0; i < 7; ++i) {
    save.now.lines[i] = lines[5 + i];
    save.earlier.lines[i] = lines[17 + i];
  }
  if (ScreenText(ansi, save.now, save.earlier) != text) return std::nullopt;
  return save;
}

// The caller's keys for a whole save: Y, then the seven lines.
inline std::string Keys(const Message& m) {
  std::string keys = "y";
  for (const auto& l : m.lines) keys += l + "\r";
  return keys;
}

}  // namespace ws41::stress
