// ws41: the auto-message door. The BBS starts it for one caller with the
// kit configuration file and the options of the command line.
#include <iostream>
#include <string>
#include <vector>

#include "door/door_main.h"
#include "kit/platform/linux_devices.h"
#include "kit/platform/linux_serial.h"
#include "kit/platform/signals.h"
#include "kit/session.h"

namespace {

bool HasWord(const std::vector<std::string>& words, std::string_view wanted) {
  for (std::string word : words) {
    for (char& c : word)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (word == wanted) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace doorkit;
  const std::vector<std::string> words(argv + 1, argv + argc);
  // A caller on standard input and output leaves the door no sysop terminal;
  // the console must be known before start-up draws anything.
  const bool callerOnStdio = !HasWord(words, "LOCAL") && HasWord(words, "STDIO");

  InstallSignalHandlers();
  PcScreen screen;
  LinuxDevices devices(screen, callerOnStdio);
  LinuxConnections connections;
  Platform pc{screen, *devices.keyboard, devices.clock, devices.speaker,
              devices.timeSlice, devices.shell, connections};
  Session s(pc);
  devices.timeSlice.connectionDescriptor = [&s] { return s.port ? s.port->WaitDescriptor() : -1; };
  devices.timeSlice.connectionPending = [&s] { return s.port && s.port->BytesWaiting(); };

  int code = 1;
  std::string message;
  try {
    ws41::DoorMain(s, words);
  } catch (const ProgramEnded& end) {
    code = end.code;
    message = end.message;
  } catch (const std::exception& failure) {
    message = std::string("ws41: ") + failure.what();
  }
  devices.CloseTerminal(screen);
  s.port.reset();
  for (const auto& note : s.ExitNotes) std::cerr << note << '\n';
  if (!message.empty()) std::cerr << message << '\n';
  return code;
}
