// A door that puts the kit's light-bar menu to its caller, for the tests of a
// hang-up inside a menu: start-up as ws41's, one menu, then the door's exit.
// The chosen item is shown as "chose N" before the exit. With DETECT on the
// command line the door first tells the caller's terminal with DetectAnsi and
// shows "detected N".
#include <string>
#include <vector>

#include "kit/call/detect_ansi.h"
#include "kit/call/menu.h"
#include "kit/program/run_door.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/startup.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/session.h"

int main(int argc, char** argv) {
  using namespace doorkit;
  return RunDoor(argc, argv, {"menu_door", "1.0", "Usage: menu_door NAME.CFG [WORD]...\n"},
                 [](Session& s, const std::vector<std::string>& words) {
                   DoorStartup(s, words);
                   for (const std::string& word : words)
                     if (word == "DETECT")
                       PrintAt(s, 2, 1, "detected " + std::to_string(DetectAnsi(s)), 15, 0);
                   const std::int16_t chosen =
                       LightBarMenu(s, 3, 10, 8, 40, "Pick one", "", 3, 15, 8, 1, 14, 7, 12, 0, 7,
                                    {"&Open", "&Save", "E&xit"});
                   PrintAt(s, 20, 1, "chose " + std::to_string(chosen), 15, 0);
                   DoorExit(s);
                 });
}
