#pragma once
// What the door's own text files have in common: where they are found, how
// much of them is read and how their lines are cut.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ws41 {

// name in dir, found without regard to letter case; a backslash in either is
// a path separator. A file that does not exist yet keeps the name as given.
std::string DoorFilePath(const std::string& dir, std::string_view name);

// A path from the options file: absolute as it stands (a drive letter
// included), otherwise relative to dir; found without regard to letter case
// like the door's own files.
std::string OptionsPath(const std::string& dir, std::string_view dosPath);

// The most the door reads of each of its files; a larger one is refused as
// not the file it claims to be, so no file can swell the door.
inline constexpr std::size_t kOptionsLimit = std::size_t{64} << 10;  // ws41.dat: nine lines
inline constexpr std::size_t kStoreLimit = std::size_t{64} << 10;    // LastMsg.WS4: eight items
inline constexpr std::size_t kLockOutLimit = std::size_t{1} << 20;   // twitlist.ws4: a name a line
inline constexpr std::size_t kOldScreenLimit = std::size_t{4}
                                               << 20;  // a screen kept to be put back

}  // namespace ws41
