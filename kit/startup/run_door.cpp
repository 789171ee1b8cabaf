#include "kit/startup/run_door.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "kit/platform/linux_devices.h"
#include "kit/platform/linux_serial.h"
#include "kit/platform/signals.h"
#include "kit/startup/startup.h"

namespace doorkit {

namespace {

// Whether the caller's connection is standard input or output: named as
// STDIO, or as a descriptor (-H0, or a copy of the same terminal or socket)
// of the same file.
bool CallerOnStandardStreams(const ConnectionRequest& link) {
  return link.stdio || (link.descriptor >= 0 && IsStandardStream(link.descriptor));
}

// The stop signals' handlers are in place before main and before any other
// constructor of the program: a hang-up in the door's first instant ends it
// the ordinary way rather than killing it.
[[gnu::constructor(101)]] void HandlersFirst() { InstallSignalHandlers(); }

}  // namespace

int RunDoor(int argc, char** argv, const char* name,
            const std::function<void(Session&, const std::vector<std::string>&)>& door) {
  // A stop that came before the drop file is read ends the door without
  // touching it, or the sysop's terminal; one that comes later ends it
  // through its ordinary exit, with the write-back.
  if (StopRequested()) return 0;
  const std::vector<std::string> words(argv + 1, argv + argc);
  // The console must be known before start-up draws anything.
  PcScreen screen;
  LinuxDevices devices(screen, CallerOnStandardStreams(RequestedLink(words)));
  LinuxConnections connections;
  Platform pc{screen, *devices.keyboard, devices.clock, devices.speaker,
              devices.timeSlice, devices.shell, connections};
  Session s(pc);
  // A drop file's COM port may name the very terminal the BBS started the
  // door on (a BBS on a modem line): the caller's line is no sysop's terminal.
  connections.beforeTakeOver = [&devices](int fd) {
    if (devices.console && IsStandardStream(fd)) devices.console->Close();
  };
  devices.timeSlice.connectionDescriptor = [&s] { return s.port ? s.port->WaitDescriptor() : -1; };
  devices.timeSlice.connectionPending = [&s] { return s.port && s.port->BytesWaiting(); };
  devices.keyboard->hangUpIsCarrier = [&s] { return HasConnection(s); };

  int code = 1;
  std::string message;
  try {
    door(s, words);
  } catch (const ProgramEnded& end) {
    code = end.code;
    message = end.message;
  } catch (const std::exception& failure) {
    message = std::string(name) + ": " + failure.what();
  }
  devices.CloseTerminal(screen);
  s.port.reset();
  for (const auto& note : s.ExitNotes) std::cerr << note << '\n';
  if (!message.empty()) std::cerr << message << '\n';
  return code;
}

}  // namespace doorkit
