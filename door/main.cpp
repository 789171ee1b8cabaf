// ws41: the auto-message door. The BBS starts it for one caller with the
// kit configuration file and the options of the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "door/door_main.h"
#include "kit/platform/linux_devices.h"
#include "kit/platform/linux_serial.h"
#include "kit/platform/signals.h"
#include "kit/session.h"
#include "kit/startup/startup.h"

namespace {

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether the caller's connection is standard input or output: named as
// STDIO, or as a descriptor (-H0, or a copy of the same terminal or socket)
// of the same file.
bool CallerOnStandardStreams(const doorkit::ConnectionRequest& link) {
  if (link.stdio) return true;
  const int fd = link.descriptor;
  return fd >= 0 && (SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace doorkit;
  const std::vector<std::string> words(argv + 1, argv + argc);
  // A caller on standard input and output leaves the door no sysop terminal;
  // the console must be known before start-up draws anything.
  const bool callerOnStdio = CallerOnStandardStreams(RequestedLink(words));

  InstallSignalHandlers();
  PcScreen screen;
  LinuxDevices devices(screen, callerOnStdio);
  LinuxConnections connections;
  Platform pc{screen, *devices.keyboard, devices.clock, devices.speaker,
              devices.timeSlice, devices.shell, connections};
  Session s(pc);
  // A drop file's COM port may name the very terminal the BBS started the
  // door on (a BBS on a modem line): the caller's line is no sysop's terminal.
  connections.beforeTakeOver = [&devices](int fd) {
    if (devices.console && (SameFile(fd, STDIN_FILENO) || SameFile(fd, STDOUT_FILENO)))
      devices.console->Close();
  };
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
