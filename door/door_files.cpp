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

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace ws41
