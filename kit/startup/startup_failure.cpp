#include "kit/startup/startup.h"

#include "kit/console/get_key.h"

namespace doorkit {

void NoteOnLocalScreen(Session& s, const std::string& line) {
  s.pc.screen.PrintDirect(23, 1, line.substr(0, kScreenCols));
  s.ExitNotes.push_back(line);
}

void StartupFailure(Session& s, const std::vector<std::string>& lines) {
  ClearLocalScreen(s);
  std::string message;
  int row = 1;
  for (const auto& line : lines) {
    s.pc.screen.PrintDirect(row++, 1, line);
    if (!message.empty()) message += '\n';
    message += line;
  }
  EndProgram(1, message);
}

}  // namespace doorkit
