// ws41cfg: asks the sysop the set-up questions and writes WS41.CFG and
// ws41.dat into the current directory.
#include <signal.h>
#include <unistd.h>

#include <iostream>

#include "setup/dialogue.h"
#include "setup/setup_error.h"

namespace {

// Ctrl+C or a closed window mid-dialogue leaves the sysop's terminal in its
// own colours, then ends the program as the signal would.
void RestoreColoursAndStop(int signal) {
  const char reset[] = "\x1b[0m\n";
  (void)!write(STDOUT_FILENO, reset, sizeof reset - 1);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

int main() {
  // A file size limit then shows as a failed write, not a killed program.
  signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  const bool terminalIn = isatty(STDIN_FILENO) == 1;
  const bool terminalOut = isatty(STDOUT_FILENO) == 1;
  if (terminalOut)
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, RestoreColoursAndStop);
  // The terminal's canonical line mode does the editing (backspace, Ctrl+U)
  // and echoes the line; the program reads each line once Enter is pressed.
  ws41cfg::Screen screen(std::cout, terminalOut, terminalIn && terminalOut);
  ws41cfg::AnswerSource answers(std::cin, terminalIn);
  try {
    ws41cfg::RunDialogue(screen, answers, ".");
  } catch (const ws41cfg::SetupError& e) {
    screen.Finish();
    std::cerr << "ws41cfg: " << e.what() << '\n';
    return 1;
  }
  screen.Finish();
  return 0;
}
