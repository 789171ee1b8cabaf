#pragma once
// Writing the configuration files so that the door never finds half of one,
// and finding the folder of a screen path, through the kit's file library
// (the set-up program's only system calls besides main).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ws41cfg {

struct ConfigFile {
  std::string name;
  std::string content;
};

// Replaces each file's name in dir with its content: the existing file that
// matches the name without regard to letter case (so that a door started
// with either spelling reads the new file and not an old one beside it),
// else a new one under the name. Every file is written whole beside the old
// one first, keeping what the sysop set on it, and only then are they all
// renamed into place; a symbolic link is written through only to a file in
// dir. When one cannot be written, no file is changed and SetupError names
// it and the reason.
void WriteConfigFiles(const std::string& dir, const std::vector<ConfigFile>& files);

// The folder the door writes the screens of screenPath into (a DOS or Linux
// path, relative to dir unless it names its place from the root) when that
// folder does not exist; nothing when it does.
std::optional<std::string> MissingScreenFolder(const std::string& dir, std::string_view screenPath);

}  // namespace ws41cfg
