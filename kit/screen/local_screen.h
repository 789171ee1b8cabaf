#pragma once
// State of the local screen emulator: the window onto the PC screen that
// mirrors the caller's screen, its cursor and colour, and the parser.
#include <array>
#include <cstdint>

#include "kit/codecs/pc_screen.h"

namespace doorkit {

/// The pattern of ^V ^Y is at most 255 bytes (its length is one byte); the
/// music text of ESC [ M has no length, so only its first kMusicMax bytes are
/// kept: the parser never allocates while bytes stream through it.
///@{
inline constexpr int kPatternMax = 256;
inline constexpr int kMusicMax = 4096;
///@}

/// Where the emulator is in a code that spans bytes (ANSI, AVATAR, ANSI
/// music): its state between bytes. The emulator alone reads and writes it.
struct EmulatorParser {
  std::uint8_t EmuState = 0;  ///< 0 ground, 1 lead-in seen, 2 parameters
  std::uint8_t LeadIn = 0;    ///< 1 ESC, 2 ^V
  bool RepeatArmed = false;   ///< AVATAR's ^Y: the next two bytes are a character and a count
  /// The code's parameters: how many it takes, those read, the one being read.
  ///@{
  std::int16_t ParamsExpected = 0;
  std::array<std::int16_t, 5> Params{};
  std::int16_t ParamCount = 0;
  std::int16_t ParamValue = 0;
  bool ParamPending = false;
  ///@}
  std::uint8_t AvatarCommand = 0;  ///< the AVATAR command after ^V being read
  bool InsertMode = false;         ///< AVATAR's insert mode (^V ^I) is on
  /// AVATAR's ^V ^Y: the pattern being read and how often it repeats.
  ///@{
  std::int16_t PatternBytesLeft = 0;
  std::int16_t PatternLength = 0;
  std::int16_t PatternCount = 0;
  std::array<std::uint8_t, kPatternMax> Pattern{};
  ///@}
  /// ANSI music (ESC [ M): the text read so far, up to kMusicMax bytes.
  ///@{
  bool MusicMode = false;
  std::int16_t MusicLength = 0;
  std::array<char, kMusicMax> MusicText{};
  ///@}
};

/// The local screen emulator's state: the window onto the PC screen that
/// mirrors the caller's screen (rows and columns from 1), the cursor, the
/// colour, and the parser.
struct LocalScreen {
  /// The cursor, and the one ESC [s saved.
  ///@{
  std::int16_t CursorRow = 1, CursorCol = 1;
  std::int16_t SavedRow = 1, SavedCol = 1;
  ///@}
  std::uint8_t CurAttr = 0x07;  ///< the attribute the next character is drawn in
  /// The window's corners, inclusive.
  ///@{
  std::int16_t WinLeft = 1, WinTop = 1, WinRight = 80, WinBottom = 25;
  ///@}
  /// Where the last wrap after a character in the window's last column put
  /// the cursor (0: none yet). A terminal of today keeps its cursor on that
  /// column until the next character (pending wrap), so while the cursor
  /// stands here the caller's may not: an erase or a move is sent from a
  /// position (codes.cpp).
  ///@{
  std::int16_t WrapRow = 0, WrapCol = 0;
  ///@}
  bool MonoScreen = false;              ///< a monochrome adapter
  std::uint16_t VideoSegment = 0xB800;  ///< 0xB000 on a monochrome adapter, else 0xB800
  /// ANSI's colour numbers to the PC's.
  std::array<std::uint8_t, 8> AnsiColorMap = kAnsiColorOfPc;

  EmulatorParser parser;  ///< where the emulator is in a code
};

}  // namespace doorkit
