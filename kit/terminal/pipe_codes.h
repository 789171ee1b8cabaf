#pragma once
// Pipe colour codes ("|" and a letter) in the program's own texts, and the
// display of whole screen files.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/terminal/session.h"

namespace doorkit {

void ApplyPipeCodes(Session& s, std::string_view text);
std::int16_t ShowAnsiFile(Session& s, std::string name);
std::int16_t ShowAvatarFile(Session& s, std::string name);
std::int16_t ShowFile(Session& s, const std::string& name);
void SendFile(Session& s, const std::string& name);

}  // namespace doorkit
