#pragma once
// Looking into a directory, for drop files whose name the BBS package chose.
#include <string>
#include <vector>

namespace doorkit {

/// Whether path is a directory (or a link to one).
bool IsDirectory(const std::string& path);

/// The names of a directory's entries, "." and ".." left out; empty when it
/// cannot be read. An empty dir is the current directory.
std::vector<std::string> DirectoryEntries(const std::string& dir);

}  // namespace doorkit
