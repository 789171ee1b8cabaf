#pragma once
// Start-up from the command line and the kit configuration file.
#include <string>
#include <string_view>
#include <vector>

#include "kit/session.h"

namespace doorkit {

// words: the command line after the program name.
void DoorStartup(Session& s, const std::vector<std::string>& words);
bool FileExists(const std::string& path);
TextList SplitWords(std::string_view text);
// A fatal start-up failure: clears the local screen, prints the lines there,
// keeps them for standard error and ends the program with exit code 1.
[[noreturn]] void StartupFailure(Session& s, const std::vector<std::string>& lines);

}  // namespace doorkit
