#include "tip_jar.h"

#include <algorithm>
#include <optional>

namespace tipjar {

using namespace doorkit;

namespace {

// The minutes each menu item tips, in the menu's order.
constexpr std::int16_t kTips[] = {1, 5, 0};

// Adds the caller's word to the file the sysop reads. Nodes share the
// door's directory, so the read and the replace happen under its lock. The
// sysop sees a failure on the local screen and standard error; the call goes
// on, and the door's exit code tells the BBS's log.
void KeepWord(Session& s, const std::string& word) {
  if (word.empty()) return;
  const std::string failure = std::string(kWordsFile) + ": ";
  DirectoryLock lock(".", -1);
  if (!lock.Held()) return NoteFileFailure(s, failure + lock.Error());
  const std::string path = ResolveDosPath(kWordsFile);
  // The first word starts the file; a file that is there but cannot be read
  // is left as it is, words and all. A word file of more than 64 kB is no
  // word file.
  FileRead kept = ReadRegularFile(path, 64 * 1024);
  if (!kept.bytes && kept.missing) kept.bytes = "";
  if (!kept.bytes) return NoteFileFailure(s, failure + kept.reason);
  std::string error;
  if (!ReplaceFile(path, *kept.bytes + s.info.UserName + ": " + word + "\r\n", error))
    NoteFileFailure(s, failure + error);
}

}  // namespace

void TipJar(Session& s, const std::vector<std::string>& words) {
  // The command line, the kit configuration file and the drop file; the
  // caller's connection is open and both screens are clear when it returns.
  DoorStartup(s, words);

  PrintAt(s, 2, 1, "The Tip Jar", 14, 0);
  PrintAt(s, 4, 1,
          "Hello, |W" + s.info.UserName + "|w. You have |W" + std::to_string(s.info.TimeLeft) +
              "|w minutes left today.",
          7, 0);
  PrintAt(s, 6, 1, "Leave a word for the sysop: ", 11, 0);
  KeepWord(s, InputField(s, 40, 15, 1, "", "", ""));

  // -1: the caller pressed ESC and tips nothing.
  const std::int16_t choice =
      LightBarMenu(s, 8, 10, 12, 40, " Tip the sysop ", "", 3, 11, 8, 0, 14, 7, 15, 0, 7,
                   {"&One minute", "&Five minutes", "&Nothing today"});
  // Every caller keeps at least a minute of the call.
  const std::int16_t tip =
      choice > 0 ? std::min<std::int16_t>(kTips[choice - 1], s.info.TimeLeft - 1) : 0;
  if (tip > 0) s.info.TimeLeft = static_cast<std::int16_t>(s.info.TimeLeft - tip);
  PrintAt(s, 14, 1, "Thank you! You have " + std::to_string(s.info.TimeLeft) + " minutes left.", 10,
          0);

  // Writes the drop file back with the time left, closes the connection and
  // ends the program; nothing after it runs.
  DoorExit(s);
}

}  // namespace tipjar
