#pragma once
// State of the local screen emulator: the window onto the PC screen that
// mirrors the caller's screen, its cursor and colour, and the parser.
#include <array>
#include <cstdint>

#include "kit/codecs/pc_screen.h"

namespace doorkit {

// The pattern of ^V ^Y is at most 255 bytes (its length is one byte); the
// music text of ESC [ M has no length, so only its first kMusicMax bytes are
// kept: the parser never allocates while bytes stream through it.
inline constexpr int kPatternMax = 256;
inline constexpr int kMusicMax = 4096;

struct EmulatorParser {
  std::uint8_t EmuState = 0;      // 0 ground, 1 lead-in seen, 2 parameters
  std::uint8_t LeadIn = 0;        // 1 ESC, 2 ^V
  bool RepeatArmed = false;
  std::int16_t ParamsExpected = 0;
  std::array<std::int16_t, 5> Params{};
  std::int16_t ParamCount = 0;
  std::int16_t ParamValue = 0;
  bool ParamPending = false;
  std::uint8_t AvatarCommand = 0;
  bool InsertMode = false;
  std::int16_t PatternBytesLeft = 0;
  std::int16_t PatternLength = 0;
  std::int16_t PatternCount = 0;
  bool MusicMode = false;
  std::int16_t MusicLength = 0;
  std::array<std::uint8_t, kPatternMax> Pattern{};
  std::array<char, kMusicMax> MusicText{};
};

struct LocalScreen {
  std::int16_t CursorRow = 1, CursorCol = 1;
  std::int16_t SavedRow = 1, SavedCol = 1;
  std::uint8_t CurAttr = 0x07;
  std::int16_t WinLeft = 1, WinTop = 1, WinRight = 80, WinBottom = 25;
  bool MonoScreen = false;
  std::uint16_t VideoSegment = 0xB800;
  std::array<std::uint8_t, 8> AnsiColorMap = kAnsiColorOfPc;
  EmulatorParser parser;
};

}  // namespace doorkit
