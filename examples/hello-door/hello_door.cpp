#include "hello_door.h"

namespace hello {

using namespace doorkit;

void HelloDoor(Session& s, const std::vector<std::string>& words) {
  // The command line, the kit configuration file and the drop file; both
  // screens are clear and the caller's connection is open when it returns.
  DoorStartup(s, words);

  // PrintAt reads pipe codes in the door's own text; the caller's name is
  // data, sent as it is.
  PrintAt(s, 2, 1, "Hello, ", 7, 0);
  SendText(s, s.info.UserName);
  PrintAt(s, 4, 1, "What is your favourite BBS? ", 11, 0);
  // Thirty characters, white on blue, no initial text, echoed as typed.
  const std::string answer = InputField(s, 30, 15, 1, "", "", AutoEnter::No);

  std::string error;
  if (!answer.empty() &&
      !ReplaceFile(ResolveDosPath(kAnswerFile), s.info.UserName + ": " + answer + "\r\n", &error))
    NoteFileFailure(s, std::string(kAnswerFile) + ": " + error);  // exit code 3

  // The drop file goes back to the BBS; nothing after this runs.
  DoorExit(s);
}

}  // namespace hello
