#pragma once
// Text from callers made safe to stand in a bulletin screen. BBS packages
// read their screens as scripts: "@" codes run actions (@HANGUP@ drops every
// later caller who views the screen, some packages start programs from them)
// and control bytes act as terminal and BBS codes.
#include <string>
#include <string_view>

namespace ws41 {

// text without the bytes 0-31 and 127 and without "@" codes: "@X" and two
// hex digits (a PCBoard colour), and "@", a word of one or more bytes that
// are neither blank nor "@", and "@" (@HANGUP@, @EXEC:game@, @0F@). Removal
// is repeated until no code is left, since one can form where another stood
// ("@@HANGUP@X@"). A lone "@" (a@b.com, "me @ home") and every other byte
// stay as typed.
std::string InertText(std::string_view text);

}  // namespace ws41
