#include "setup/disk.h"

#include "kit/platform/files.h"
#include "setup/setup_error.h"

namespace ws41cfg {

void WriteConfigFile(const std::string& dir, const std::string& name, std::string_view content) {
  const bool here = dir.empty() || dir == ".";
  const std::string path = doorkit::ResolveDosPath(here ? name : dir + "/" + name);
  std::string error;
  if (!doorkit::ReplaceFile(path, content, error, doorkit::LinkRule::InsideDirectory))
    throw SetupError("Cannot write " + path + ": " + error);
}

}  // namespace ws41cfg
