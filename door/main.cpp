// ws41: the auto-message door. The BBS starts it for one caller with the
// kit configuration file and the options of the command line.
#include "door/door_main.h"
#include "door/usage.h"
#include "kit/program/run_door.h"
#include "ws41/version.h"

int main(int argc, char** argv) {
  return doorkit::RunDoor(argc, argv, {"ws41", ws41::kVersion, ws41::DoorUsage()}, ws41::DoorMain);
}
