#pragma once
// The options file "ws41.dat" and the lock-out list "twitlist.ws4".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ws41 {

struct DoorOptions {
  std::string OptionsSysop;
  std::int16_t AllowAliases = 0;
  std::int16_t MakeRipScreens = 0;
  std::int16_t ScreenType = 0;
  std::string ScreenPath;
  std::string AnsiExtension;
  std::string AsciiExtension;
  std::string ClsCode;
  std::string PauseCode;
};

// Letters a-z made A-Z; every other byte as it is.
std::string ToCapitals(std::string_view text);

// Reads "ws41.dat" in dir. When the door cannot use it, returns nothing and
// sets problem to one line naming the file and the reason.
std::optional<DoorOptions> ReadOptions(const std::string& dir, std::string& problem);

// Whether callerKey (UserName in capitals) stands in "twitlist.ws4" in dir,
// creating the empty list when it is missing. Nothing, with problem set, when
// the list can neither be created nor read.
std::optional<bool> CheckLockOut(const std::string& dir, std::string_view callerKey,
                                 std::string& problem);

}  // namespace ws41
