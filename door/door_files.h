#pragma once
// What the door's own text files have in common: where they are found and
// how their lines are cut.
#include <string>
#include <string_view>
#include <vector>

namespace ws41 {

// name in dir, found without regard to letter case; a backslash in either is
// a path separator. A file that does not exist yet keeps the name as given.
std::string DoorFilePath(const std::string& dir, std::string_view name);

// A path from the options file: absolute as it stands, otherwise relative to
// dir; found without regard to letter case like the door's own files.
std::string OptionsPath(const std::string& dir, std::string_view dosPath);

// The lines of a text file, without their ends. A line ends with CR LF as the
// door writes it, or with a bare LF as Linux editors write it; a last line
// without an end still counts, and an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

// Whether a ReadWholeFile error says the file is not there at all (as opposed
// to being there but unreadable).
bool IsMissingFileError(const std::string& error);

}  // namespace ws41
