#include "kit/startup/startup.h"

#include "kit/screen/screen_buffer.h"
#include "kit/terminal/call_log.h"

namespace doorkit {

void NoteOnLocalScreen(Session& s, const std::string& line) {
  s.ExitNotes.push_back(line);
  // Every note stays in view: the latest on the window's last row, the ones
  // before it above, each over a whole row so no older text shows through.
  constexpr int kLastRow = 23;
  const int count = static_cast<int>(s.ExitNotes.size());
  for (int i = 0; i < count && i < kLastRow; ++i) {
    std::string text = s.ExitNotes[static_cast<std::size_t>(count - 1 - i)].substr(0, kScreenCols);
    text.resize(kScreenCols, ' ');
    s.pc.screen.PrintDirect(kLastRow - i, 1, text);
  }
}

void NoteFileFailure(Session& s, const std::string& line) {
  NoteOnLocalScreen(s, line);
  LogEvent(s, "error: " + line);
  SetEndReason(s, "error: " + line);
  s.EndCode = kExitFileFailure;
}

void StartupFailure(Session& s, const std::vector<std::string>& lines, int code) {
  ClearLocalScreen(s);
  std::string message;
  int row = 1;
  for (const auto& line : lines) {
    s.pc.screen.PrintDirect(row++, 1, line);
    if (!message.empty()) message += '\n';
    message += line;
  }
  EndProgram(code, message);
}

}  // namespace doorkit
