#pragma once
// The pieces of the emulator's byte path that its text path shares: the
// parser's states, the bytes ground state acts on, and the handlers a text
// run falls back to. Only the emulator's own two files include this.
#include <array>
#include <cstdint>

#include "kit/screen/screen_host.h"

namespace doorkit::emulator_parts {

enum : std::uint8_t { kGround = 0, kLeadInSeen = 1, kCollecting = 2 };
enum : std::uint8_t { kLeadEsc = 1, kLeadAvatar = 2 };

inline constexpr std::uint8_t kBel = 7, kBs = 8, kTab = 9, kLf = 10, kFf = 12, kCr = 13;
inline constexpr std::uint8_t kMusicEnd = 14, kAvatarLead = 22, kRepeatLead = 25, kEsc = 27;
// Not a real AVATAR code: the command that ^Y runs once its two bytes are in.
inline constexpr std::uint8_t kRepeatChar = 50;

// Bytes that ground state acts on instead of drawing them.
inline constexpr std::array<bool, 256> kGroundAction = [] {
  std::array<bool, 256> t{};
  for (std::uint8_t b : {kBel, kBs, kTab, kLf, kFf, kCr, kAvatarLead, kRepeatLead, kEsc})
    t[b] = true;
  return t;
}();

// Raw parameter bytes that follow each AVATAR command.
constexpr std::int16_t AvatarParamCount(std::uint8_t command) {
  switch (command) {
    case 1:
    case 25: return 1;
    case 8: return 2;
    case 12: return 3;
    case 13: return 4;
    case 10:
    case 11: return 5;
    default: return 0;
  }
}

// PlaceLocalCursor, inlined on the paths that every byte takes.
inline void Place(ScreenHost& s) {
  s.video.PlaceCursor(s.emulator.CursorRow, s.emulator.CursorCol);
}

// The parameters of an ESC [ sequence at its final byte.
struct AnsiParams {
  const std::array<std::int16_t, 5>& values;
  int count;
  // The i-th parameter, or fallback when fewer were given.
  int operator()(int i, int fallback) const { return i < count ? values[i] : fallback; }
};

// The byte path's handlers that the text path falls back to.
void TextNextLine(ScreenHost& s);
void TextGround(ScreenHost& s, std::uint8_t b);
void TextSaveCursor(LocalScreen& w);
void TextBreakOff(ScreenHost& s, std::uint8_t b);
bool TextAnsiFinal(ScreenHost& s, std::uint8_t b, AnsiParams param);

}  // namespace doorkit::emulator_parts
