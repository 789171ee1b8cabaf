// ws41cfg: asks the sysop the set-up questions and writes WS41.CFG and
// ws41.dat into the current directory.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "setup/dialogue.h"
#include "setup/setup_error.h"
#include "ws41/version.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: ws41cfg\n"
    "Asks the set-up questions and writes the door's WS41.CFG (BBS, sysop, drop\n"
    "file) and ws41.dat (options) into the current directory, replacing them.\n"
    "Answers are typed at the questions or piped in, one a line:\n"
    "  ws41cfg < answers.txt\n"
    "\n"
    "  --help     this text (also -h and -?)\n"
    "  --version  the program's name and version\n"
    "\n"
    "A piped answer the door would refuse ends the run; at a terminal it is asked\n"
    "again. Both files are written only once every answer is in.\n"
    "\n"
    "Exit status: 0 both files written, 1 a file could not be written, a piped\n"
    "answer was refused or the answers ran out (neither file changed), 2 an\n"
    "unknown option. See ws41cfg(1).\n";

// --help and --version are answered without a question asked or a file
// touched; any other word beginning with -- is refused.
std::optional<int> AnswerProgramWords(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--help" || word == "-h" || word == "-?" || word == "--version") {
      std::cout << (word == "--version" ? "ws41cfg " + std::string(ws41::kVersion) + "\n"
                                        : std::string(kUsage))
                << std::flush;
      if (std::cout) return 0;
      std::cerr << "ws41cfg: standard output cannot be written\n";
      return 1;
    }
    if (word.starts_with("--")) {
      std::cerr << "ws41cfg: unknown option '" << word
                << "'\nTry 'ws41cfg --help' for the usage.\n";
      return 2;
    }
  }
  return std::nullopt;
}

// Ctrl+C or a closed window mid-dialogue leaves the sysop's terminal in its
// own colours, then ends the program as the signal would.
void RestoreColoursAndStop(int signal) {
  const char reset[] = "\x1b[0m\n";
  (void)!write(STDOUT_FILENO, reset, sizeof reset - 1);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto answered = AnswerProgramWords(argc, argv)) return *answered;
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
