#pragma once
// The two files the door reads at every start: the kit configuration file
// "WS41.CFG" and the options file "ws41.dat".
#include <string>

namespace ws41cfg {

inline constexpr const char* kKitConfigName = "WS41.CFG";
inline constexpr const char* kOptionsName = "ws41.dat";

// Everything the sysop answers, held until its file is written. The
// extensions and codes start at what the door's Wildcat and PCBoard screens
// expect; only an ANSI set-up asks for them.
struct Answers {
  std::string BbsName;
  std::string SysopName;
  std::string DropFileDir;
  float DropFileType = 0;
  float AllowAliases = 0;
  float MakeRipScreens = 0;
  float ScreenType = 0;
  std::string ScreenPath;
  std::string AnsiExtension = "BBS";
  std::string AsciiExtension = "BBS";
  std::string ClsCode = "@CLS@";
  std::string PauseCode = "@PAUSE@";
};

// The files' whole contents, each line ended by CR LF.
std::string KitConfigText(const Answers& a);
std::string OptionsText(const Answers& a);

}  // namespace ws41cfg
