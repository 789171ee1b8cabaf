#include "kit/startup/run_door.h"

#include <cstdio>
#include <exception>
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

}  // namespace

int RunDoor(int argc, char** argv, const char* name,
            const std::function<void(Session&, const std::vector<std::string>&)>& door) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  // The console must be known before start-up draws anything.
  InstallSignalHandlers();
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
  devices.timeSlice.connection = [&s] { return s.port.get(); };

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
  for (const auto& note : s.ExitNotes) std::fprintf(stderr, "%s\n", note.c_str());
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  return code;
}

}  // namespace doorkit
