#pragma once
// State of the local screen emulator: the window onto the PC screen that
// mirrors the caller's screen, its cursor and colour, and the parser.
#include <array>
#include <cstdint>
#include <string>

namespace doorkit {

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
  std::string Pattern;
  std::int16_t PatternCount = 0;
  bool MusicMode = false;
  std::string MusicText;
};

struct LocalScreen {
  std::int16_t CursorRow = 1, CursorCol = 1;
  std::int16_t SavedRow = 1, SavedCol = 1;
  std::uint8_t CurAttr = 0x07;
  std::int16_t WinLeft = 1, WinTop = 1, WinRight = 80, WinBottom = 25;
  bool MonoScreen = false;
  std::uint16_t VideoSegment = 0xB800;
  std::array<std::uint8_t, 8> AnsiColorMap{0, 4, 2, 6, 1, 5, 3, 7};
  EmulatorParser parser;
};

}  // namespace doorkit
