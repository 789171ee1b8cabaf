#include "door/options.h"

#include <array>

#include "door/door_files.h"
#include "door/options_text.h"
#include "kit/platform/files.h"
#include "kit/startup/capitals.h"
#include "kit/startup/numbers.h"
#include "kit/startup/text_lines.h"

namespace ws41 {

namespace {

constexpr std::size_t kOptionLines = 9;

// The three number lines, with the names the sysop knows them by.
struct NumberLine {
  std::size_t line;
  const char* what;
  std::int16_t DoorOptions::*field;
};
constexpr std::array<NumberLine, 3> kNumberLines{{
    {2, "allow aliases", &DoorOptions::AllowAliases},
    {3, "RIPscrip screens", &DoorOptions::MakeRipScreens},
    {4, "screen type", &DoorOptions::ScreenType},
}};

}  // namespace

std::string ToCapitals(std::string_view text) { return doorkit::Capitals(text); }

std::optional<DoorOptions> ParseOptions(std::string_view content, std::string& reason) {
  const auto lines = doorkit::SplitLines(content).lines;
  if (lines.size() < kOptionLines) {
    reason = "has " + std::to_string(lines.size()) + " lines, " + std::to_string(kOptionLines) +
             " are needed";
    return std::nullopt;
  }
  DoorOptions o;
  for (const auto& n : kNumberLines) {
    std::string_view text = lines[n.line - 1];
    if (!doorkit::IsInt16Number(text)) {
      reason = "line " + std::to_string(n.line) + " (" + n.what +
               ") is not a number from -32768 to 32767";
      return std::nullopt;
    }
    o.*n.field = doorkit::ReadInt16(text);
  }
  o.OptionsSysop = lines[0];
  o.ScreenPath = lines[4];
  o.AnsiExtension = lines[5];
  o.AsciiExtension = lines[6];
  o.ClsCode = lines[7];
  o.PauseCode = lines[8];
  return o;
}

std::optional<DoorOptions> ReadOptions(const std::string& dir, std::string& problem) {
  const std::string path = DoorFilePath(dir, "ws41.dat");
  const doorkit::FileRead file = doorkit::ReadRegularFile(path, kOptionsLimit);
  if (!file.bytes) {
    problem = path + ": cannot be read: " + file.reason;
    return std::nullopt;
  }
  std::string reason;
  auto options = ParseOptions(*file.bytes, reason);
  if (!options) problem = path + ": " + reason;
  return options;
}

bool ListHolds(std::string_view listContent, std::string_view callerKey) {
  for (const std::string& line : doorkit::SplitLines(listContent).lines)
    if (ToCapitals(line) == callerKey) return true;
  return false;
}

std::optional<bool> CheckLockOut(const std::string& dir, std::string_view callerKey,
                                 std::string& problem) {
  const std::string path = DoorFilePath(dir, "twitlist.ws4");
  doorkit::FileRead list = doorkit::ReadRegularFile(path, kLockOutLimit);
  if (list.missing) {
    // Made only where nothing is: never through a symbolic link, and never
    // over a list the sysop is just saving.
    std::string error;
    if (!doorkit::CreateEmptyIfMissing(path, error)) {
      problem = path + ": can be neither read (" + list.reason + ") nor created (" + error + ")";
      return std::nullopt;
    }
    list = doorkit::ReadRegularFile(path, kLockOutLimit);
  }
  if (!list.bytes) {
    problem = path + ": cannot be read: " + list.reason;
    return std::nullopt;
  }
  return ListHolds(*list.bytes, callerKey);
}

}  // namespace ws41
