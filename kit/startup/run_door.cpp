#include "kit/startup/run_door.h"

#include <exception>
#include <iostream>
#include <optional>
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

// A text asked for on standard output; one that cannot be written there
// (a full disk) is a failure, not a silent success.
int Print(const DoorProgram& program, const std::string& text) {
  std::cout << text << std::flush;
  if (std::cout) return kExitNormal;
  std::cerr << program.name << ": standard output cannot be written\n";
  return 1;
}

// The words every program answers by itself, in the order given; nothing
// when the door is to run. The door's own words never begin with "--".
std::optional<int> AnswerProgramWords(const DoorProgram& program, const std::vector<std::string>& words) {
  for (const auto& word : words) {
    if (word == "--help" || word == "-h" || word == "-?") return Print(program, std::string(program.usage));
    if (word == "--version")
      return Print(program, std::string(program.name) + " " + std::string(program.version) + "\n");
    if (word.starts_with("--")) {
      std::cerr << program.name << ": unknown option '" << word << "'\n"
                << "Try '" << program.name << " --help' for the usage.\n";
      return kExitUsage;
    }
  }
  return std::nullopt;
}

}  // namespace

int RunDoor(int argc, char** argv, const DoorProgram& program,
            const std::function<void(Session&, const std::vector<std::string>&)>& door) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (auto answered = AnswerProgramWords(program, words)) return *answered;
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
  devices.timeSlice.connectionDescriptor = [&s] { return s.port ? s.port->WaitDescriptor() : -1; };
  devices.timeSlice.connectionPending = [&s] { return s.port && s.port->BytesWaiting(); };

  int code = kExitStartupFailure;
  std::string message;
  try {
    door(s, words);
  } catch (const ProgramEnded& end) {
    code = end.code;
    message = end.message;
  } catch (const std::exception& failure) {
    message = std::string(program.name) + ": " + failure.what();
  }
  devices.CloseTerminal(screen);
  s.port.reset();
  for (const auto& note : s.ExitNotes) std::cerr << note << '\n';
  if (!message.empty()) std::cerr << message << '\n';
  return code;
}

}  // namespace doorkit
