#include "setup/disk.h"

#include <sys/stat.h>

#include "kit/platform/files.h"
#include "setup/setup_error.h"

namespace ws41cfg {

namespace {

bool Here(const std::string& dir) { return dir.empty() || dir == "."; }

}  // namespace

void WriteConfigFiles(const std::string& dir, const std::vector<ConfigFile>& files) {
  std::vector<doorkit::PendingReplace> pending(files.size());
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i].name;
    paths.push_back(doorkit::ResolveDosPath(Here(dir) ? name : dir + "/" + name));
    std::string error;
    if (!pending[i].Prepare(paths[i], files[i].content, doorkit::LinkRule::InsideDirectory, error))
      throw SetupError("Cannot write " + paths[i] + ": " + error);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string error;
    if (pending[i].Commit(error)) continue;
    std::string written;
    for (std::size_t j = 0; j < i; ++j) written += (j ? " and " : "") + paths[j];
    throw SetupError("Cannot write " + paths[i] + ": " + error +
                     (written.empty() ? "" : " (" + written + " already written)"));
  }
}

std::optional<std::string> MissingScreenFolder(const std::string& dir,
                                               std::string_view screenPath) {
  // The door's own reading of the path: a relative one from its directory.
  std::string path(screenPath);
  if (!doorkit::IsAbsoluteDosPath(screenPath) && !Here(dir)) path = dir + "/" + path;
  path = doorkit::ResolveDosPath(path);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;  // the door's own directory
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
  return folder;
}

}  // namespace ws41cfg
