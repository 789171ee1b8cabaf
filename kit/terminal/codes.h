#pragma once
// Colour and cursor requests, turned into the codes of the caller's
// GraphicsMode (the table of dialects.h) and sent through the pump.
#include <cstdint>
#include <string_view>

#include "kit/terminal/dialects.h"
#include "kit/terminal/session.h"

namespace doorkit {

// The caller's row of the table: what else its terminal takes.
inline const Dialect& CallerDialect(const Session& s) { return DialectFor(s.info.GraphicsMode); }

// After a character in the window's last column the local cursor has moved
// on to the next row, while xterm, libvterm and GNU screen stand on that
// column until the next character comes (pending wrap); an erase sent then
// would erase the character. While the cursor stands where that wrap put it,
// this sends the caller the position; ClearEol and a GotoXY to where the
// cursor stands do it themselves.
void SettleWrap(Session& s);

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
