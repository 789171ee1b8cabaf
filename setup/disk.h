#pragma once
// Writing a configuration file so that the door never finds half of one.
#include <string>
#include <string_view>

namespace ws41cfg {

// The name to write in dir: name itself, or the existing file that
// matches it without regard to letter case, so that a door started with
// either spelling reads the new file and not an old one beside it.
std::string NameOnDisk(const std::string& dir, const std::string& name);

// Replaces dir/name with content: written whole to a new file beside it,
// flushed and renamed into place, keeping an existing file's permissions
// (through a symlink, its target). On failure the old file is as it was, no
// new file is left behind and SetupError names the file and the reason.
void ReplaceFile(const std::string& dir, const std::string& name, std::string_view content);

}  // namespace ws41cfg
