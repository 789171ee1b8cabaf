#pragma once
// Writing a configuration file so that the door never finds half of one,
// through the kit's file library (the set-up program's only system calls
// besides main).
#include <string>
#include <string_view>

namespace ws41cfg {

// Replaces name in dir with content: the existing file that matches name
// without regard to letter case (so that a door started with either
// spelling reads the new file and not an old one beside it), else a new one
// under name. The file is written whole beside the old one and renamed into
// place, keeping what the sysop set on it; a symbolic link is written through
// only to a file in dir. On failure the old file is as it was and SetupError
// names the file and the reason.
void WriteConfigFile(const std::string& dir, const std::string& name, std::string_view content);

}  // namespace ws41cfg
