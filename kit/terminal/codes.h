#pragma once
// Colour and cursor requests, turned into the codes of the caller's
// GraphicsMode (the table of dialects.h) and sent through the pump.
#include <cstdint>
#include <string_view>

#include "kit/terminal/dialects.h"
#include "kit/terminal/session.h"

namespace doorkit {

/// The caller's row of the table: what else its terminal takes.
inline const Dialect& CallerDialect(const Session& s) { return DialectFor(s.info.GraphicsMode); }

/// After a character in the window's last column the local cursor has moved
/// on to the next row, while xterm, libvterm and GNU screen stand on that
/// column until the next character comes (pending wrap); an erase sent then
/// would erase the character. While the cursor stands where that wrap put it,
/// this sends the caller the position; ClearEol and a GotoXY to where the
/// cursor stands do it themselves.
void SettleWrap(Session& s);

/// Sets the colour of what follows: foreground fg 0-15, background bg 0-7,
/// PC colours. Nothing is sent when the caller's screen is known to be in
/// that pair already, nor to a plain caller; the local screen takes it always.
void SetColor(Session& s, std::int16_t fg, std::int16_t bg);
/// Moves the cursor to row, col (from 1; the caller's screen is rows 1-23)
/// in the shortest code the caller's terminal takes; a plain caller gets
/// only what text can do (a new line to a lower row).
void GotoXY(Session& s, std::int16_t row, std::int16_t col);
/// Clears from the cursor to the end of the line; nothing for a terminal
/// without the code.
void ClearEol(Session& s);
/// Clears the caller's screen and the local one, homes the cursor and draws
/// the sysop's status line again; nothing at all for a plain caller.
void ClearScreen(Session& s);
/// Moves the cursor n places down, up, right or left (the window's edge
/// stops it); nothing for a plain caller.
///@{
void CursorDown(Session& s, std::int16_t n);
void CursorUp(Session& s, std::int16_t n);
void CursorRight(Session& s, std::int16_t n);
void CursorLeft(Session& s, std::int16_t n);
///@}
/// Saves the cursor's position, and puts it back there; a terminal without
/// the codes has it kept on the local screen and gets a move back.
///@{
void SaveCursor(Session& s);
void RestoreCursor(Session& s);
///@}
/// Turns blink on for what follows; nothing for a terminal without it.
void BlinkOn(Session& s);
/// Sends the first character of ch n times, in one code where the terminal
/// has one (AVATAR); nothing for an empty ch or a negative n.
void RepeatChar(Session& s, std::string_view ch, std::int16_t n);
/// Plays music (the music macro language, as BASIC's PLAY) on the caller's
/// terminal as ANSI music (ESC [ M) and on the local speaker; nothing for a
/// terminal that does not take it.
void PlayMusic(Session& s, std::string_view music);
/// SetColor(fg, bg), GotoXY(row, col), then PrintText(text): the door's own
/// text, with its macros and pipe codes.
void PrintAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text, std::int16_t fg,
             std::int16_t bg);
/// The same with SendText: text as it is (a caller's name, a file's bytes).
void SendAt(Session& s, std::int16_t row, std::int16_t col, std::string_view text, std::int16_t fg,
            std::int16_t bg);

}  // namespace doorkit
