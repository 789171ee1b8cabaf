// A door that puts the kit's light-bar menu to its caller, for the tests of a
// hang-up inside a menu: start-up as ws41's, one menu, then the door's exit.
// The chosen item is shown as "chose N" before the exit.
#include <iostream>
#include <string>
#include <vector>

#include "kit/platform/linux_devices.h"
#include "kit/platform/linux_serial.h"
#include "kit/platform/signals.h"
#include "kit/session.h"
#include "kit/startup/drop_file.h"
#include "kit/startup/startup.h"
#include "kit/terminal/codes.h"
#include "kit/terminal/menu.h"

int main(int argc, char** argv) {
  using namespace doorkit;
  const std::vector<std::string> words(argv + 1, argv + argc);
  InstallSignalHandlers();
  PcScreen screen;
  LinuxDevices devices(screen, false);
  LinuxConnections connections;
  Platform pc{screen, *devices.keyboard, devices.clock, devices.speaker,
              devices.timeSlice, devices.shell, connections};
  Session s(pc);
  devices.timeSlice.connectionDescriptor = [&s] { return s.port ? s.port->WaitDescriptor() : -1; };
  devices.timeSlice.connectionPending = [&s] { return s.port && s.port->BytesWaiting(); };
  int code = 1;
  std::string message;
  try {
    DoorStartup(s, words);
    const std::int16_t chosen =
        LightBarMenu(s, 3, 10, 8, 40, "Pick one", "", 3, 15, 8, 1, 14, 7, 12, 0, 7, {"&Open", "&Save", "E&xit"});
    PrintAt(s, 20, 1, "chose " + std::to_string(chosen), 15, 0);
    DoorExit(s);
  } catch (const ProgramEnded& end) {
    code = end.code;
    message = end.message;
  }
  devices.CloseTerminal(screen);
  s.port.reset();
  for (const auto& note : s.ExitNotes) std::cerr << note << '\n';
  if (!message.empty()) std::cerr << message << '\n';
  return code;
}
