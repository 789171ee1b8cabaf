#include "door/door_files.h"

#include "kit/platform/files.h"

namespace ws41 {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "/" + name;
}

}  // namespace

std::string DoorFilePath(const std::string& dir, std::string_view name) {
  return doorkit::ResolveDosPath(Join(dir, std::string(name)));
}

std::string OptionsPath(const std::string& dir, std::string_view dosPath) {
  if (doorkit::IsAbsoluteDosPath(dosPath)) return doorkit::ResolveDosPath(dosPath);
  return DoorFilePath(dir, dosPath);
}

}  // namespace ws41
