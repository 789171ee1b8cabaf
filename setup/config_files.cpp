#include "setup/config_files.h"

#include "setup/answers.h"

namespace ws41cfg {

namespace {

std::string Lines(std::initializer_list<std::string> values) {
  std::string out;
  for (const auto& v : values) out += v + "\r\n";
  return out;
}

}  // namespace

std::string KitConfigText(const Answers& a) {
  return Lines({a.BbsName, a.SysopName, a.DropFileDir, FormatNumber(a.DropFileType)});
}

std::string OptionsText(const Answers& a) {
  return Lines({a.SysopName, FormatNumber(a.AllowAliases), FormatNumber(a.MakeRipScreens),
                FormatNumber(a.ScreenType), a.ScreenPath, a.AnsiExtension, a.AsciiExtension,
                a.ClsCode, a.PauseCode});
}

}  // namespace ws41cfg
