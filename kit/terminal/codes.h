#pragma once
// Colour and cursor requests, turned into the codes of the caller's
// GraphicsMode (0 plain, 1 ANSI, 2 AVATAR) and sent through the pump.
#include <cstdint>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

void SetColor(Session& s, std::int16_t fg, std::int16_t bg);
void GotoXY(Session& s, std::int16_t row, std::int16_t col);
void ClearEol(Session& s);
void ClearScreen(Session& s);
void CursorDown(Session& s, std::int16_t n);
void CursorUp(Session& s, std::int16_t n);
void CursorRight(Session& s, std::int16_t n);
void CursorLeft(Session& s, std::int16_t n);
void SaveCursor(Session& s);
void RestoreCursor(Session& s);
void BlinkOn(Session& s);
void RepeatChar(Session& s, std::string_view ch, std::int16_t n);
void PlayMusic(Session& s, std::string_view music);
void PrintAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text,
             std::int16_t fg, std::int16_t bg);
void SendAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text,
            std::int16_t fg, std::int16_t bg);

}  // namespace doorkit
