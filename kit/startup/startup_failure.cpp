#include "kit/startup/startup.h"

#include "kit/console/get_key.h"

namespace doorkit {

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
