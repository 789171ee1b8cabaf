#pragma once
// Start-up from the command line and the kit configuration file.
#include <string>
#include <string_view>
#include <vector>

#include "kit/terminal/session.h"

namespace doorkit {

/// The door's start-up, its first call: reads words (the command line after
/// the program name: NAME.CFG, LOCAL, -N<node>, -P<port>, STDIO, -H<fd>,
/// TELNET, CONNECT=...), the kit configuration file (BBS name, sysop name,
/// drop-file directory, drop-file type 1-8) and the drop file into s.info;
/// opens the caller's connection and clears both screens. Nothing reaches
/// the caller before it returns. Any failure ends the program with its
/// reason (StartupFailure, exit code 1). The words are read from
/// s.commandLine when that record was read from the same words.
void DoorStartup(Session& s, const std::vector<std::string>& words);
/// The words read into their record, in one pass.
CommandLine ReadCommandLine(const std::vector<std::string>& words);
/// The caller's connection as the command line asks for it (STDIO, TELNET,
/// -H<n>); none in a local run. Read by the program before start-up: whether
/// the caller is on the program's own terminal must be known before anything
/// is drawn there.
ConnectionRequest RequestedLink(const CommandLine& line);
/// The file a TRACE=file word names; empty when there is none.
std::string TracePath(const std::vector<std::string>& words);
/// Whether path is a regular file that can be read.
bool FileExists(const std::string& path);
/// The words of text split at blanks; an empty or blank text is one empty word.
TextList SplitWords(std::string_view text);
/// The text without blanks (character 32) at either end.
std::string TrimBlanks(std::string_view text);
/// A line the sysop must see about a file the door could not use: shown on
/// the local screen's last window row and kept for standard error.
void NoteOnLocalScreen(Session& s, const std::string& line);
/// The same, and the call's orderly end then gives kExitFileFailure.
void NoteFileFailure(Session& s, const std::string& line);
/// A fatal start-up failure: clears the local screen, prints the lines there,
/// keeps them for standard error and ends the program with exit code 1, or
/// code: kExitUsage for a wrong command-line word.
[[noreturn]] void StartupFailure(Session& s, const std::vector<std::string>& lines,
                                 int code = kExitStartupFailure);
/// The highest node number: four digits in the status line's node field and
/// in the drop files' names.
inline constexpr int kMaxNodeNumber = 9999;

}  // namespace doorkit
