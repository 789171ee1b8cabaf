// A door that sends its caller 256 kB in one text once the caller has typed
// a key, then waits for Enter and ends: for the tests of a line that cannot
// take the door's output. The text is the lines "line N" up to its size, so
// a caller can tell that all of it came in order.
#include <string>
#include <vector>

#include "kit/call/get_key.h"
#include "kit/call/wait_for_enter.h"
#include "kit/program/run_door.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/startup.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/output.h"

int main(int argc, char** argv) {
  using namespace doorkit;
  return RunDoor(argc, argv, {"flood_door", "1.0", "Usage: flood_door NAME.CFG [WORD]...\n"},
                 [](Session& s, const std::vector<std::string>& words) {
                   DoorStartup(s, words);
                   PrintAt(s, 1, 1, "Press a key", 15, 0);
                   std::int16_t fromLocal = 0;
                   while (GetKey(s, fromLocal).empty()) {
                   }
                   std::string flood;
                   for (int n = 1; flood.size() < 256 * 1024; ++n)
                     flood += "line " + std::to_string(n) + "\r\n";
                   SendText(s, flood);
                   WaitForEnter(s, "All sent", 15, 0, 23, 1);
                   DoorExit(s);
                 });
}
