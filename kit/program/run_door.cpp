#include "kit/program/run_door.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "kit/call/get_key.h"
#include "kit/platform/console_server.h"
#include "kit/platform/linux_devices.h"
#include "kit/platform/linux_log.h"
#include "kit/platform/linux_serial.h"
#include "kit/platform/signals.h"
#include "kit/startup/startup.h"
#include "kit/terminal/call_log.h"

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

// A text asked for on standard output; one that cannot be written there
// (a full disk) is a failure, not a silent success.
int Print(const DoorProgram& program, const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return kExitNormal;
  std::fprintf(stderr, "%s: standard output cannot be written\n",
               std::string(program.name).c_str());
  return 1;
}

// The words every program answers by itself, in the order given; nothing
// when the door is to run. The door's own words never begin with "--".
std::optional<int> AnswerProgramWords(const DoorProgram& program,
                                      const std::vector<std::string>& words) {
  for (const auto& word : words) {
    if (word == "--help" || word == "-h" || word == "-?")
      return Print(program, std::string(program.usage));
    if (word == "--version")
      return Print(program, std::string(program.name) + " " + std::string(program.version) + "\n");
    if (word.starts_with("--")) {
      const std::string name(program.name);
      std::fprintf(stderr, "%s: unknown option '%s'\nTry '%s --help' for the usage.\n",
                   name.c_str(), word.c_str(), name.c_str());
      return kExitUsage;
    }
  }
  return std::nullopt;
}

constexpr std::string_view kNormalEnd = "normal";

// A start-up that ended the door with its message (exit 1, or 2 for a wrong
// word): the message has gone to standard error already.
bool StartupEnded(const Session& s, int code, const std::string& message) {
  return s.endReason.empty() && !message.empty() &&
         (code == kExitStartupFailure || code == kExitUsage);
}

// How the call ended, for its last line in the log.
std::string EndOfCall(const Session& s, int code, const std::string& message) {
  if (StartupEnded(s, code, message)) return "start-up failed: " + message;
  return s.endReason.empty() ? std::string(kNormalEnd) : s.endReason;
}

}  // namespace

int RunDoor(int argc, char** argv, const DoorProgram& program,
            const std::function<void(Session&, const std::vector<std::string>&)>& door) {
  // A stop that came before the drop file is read ends the door without
  // touching it, or the sysop's terminal; one that comes later ends it
  // through its ordinary exit, with the write-back.
  if (StopRequested()) {
    // Said on standard error only: the log is not opened before the words are read.
    std::fprintf(stderr, "%s: the call ended: signal %s before start-up\n",
                 std::string(program.name).c_str(),
                 TerminateRequested() ? TerminateSignalName().c_str() : "SIGHUP");
    return 0;
  }
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (auto answered = AnswerProgramWords(program, words)) return *answered;
  // The console must be known before start-up draws anything.
  PcScreen screen;
  const CommandLine line = ReadCommandLine(words);
  LinuxDevices devices(screen, CallerOnStandardStreams(RequestedLink(line)));
  LinuxConnections connections;
  // A sysop console may attach from any terminal; its keys are local keys,
  // its bell and tunes the speaker's, its F8 shell runs where it was pressed.
  ConsoleServer consoles(screen, std::string(program.name));
  SharedKeyboard keyboard(*devices.keyboard, consoles);
  SharedSpeaker speaker(devices.speaker, consoles);
  SharedShell shell(devices.shell, consoles, keyboard);
  Platform pc{screen, keyboard, devices.clock, speaker, devices.timeSlice, shell, connections};
  Session s(pc);
  s.commandLine = line;
  // While output waits for a stuck line, the call's rules go on.
  s.keepRulesWhileLineWaits = KeepRulesWhileLineWaits;
  // The node's socket is made at the first wait of a call with a caller:
  // start-up has read the node number and opened the connection by then.
  consoles.call = [&s]() -> std::optional<ConsoleCall> {
    if (!HasConnection(s)) return std::nullopt;
    const CallerTerminal terminal = s.port->Terminal();
    return ConsoleCall{s.info.NodeNumber, s.info.UserName, s.info.TimeLeft,
                       terminal.cols,     terminal.rows,   s.callerUtf8};
  };
  // During the call standard error may be the caller's own line (a STDIO
  // caller's pty): the notice goes to the sysop's status row, which is never
  // sent to the caller, and to standard error once the terminal is back.
  consoles.unavailable = [&s](const std::string& why) {
    std::string row = why.substr(0, kScreenCols);
    row.resize(kScreenCols, ' ');
    s.pc.video.PrintDirect(kScreenRows, 1, row);
    s.exitNotes.push_back(why);
  };
  devices.timeSlice.sources.push_back(&consoles);
  // A drop file's COM port may name the very terminal the BBS started the
  // door on (a BBS on a modem line): the caller's line is no sysop's terminal.
  connections.beforeTakeOver = [&devices](int fd) {
    if (devices.console && IsStandardStream(fd)) devices.console->Close();
  };
  devices.timeSlice.connection = [&s] { return s.port.get(); };
  // A bad call's trace: TRACE=<file>, else the file WS41_TRACE names.
  std::string tracePath = TracePath(words);
  if (const char* named = std::getenv("WS41_TRACE"); tracePath.empty() && named != nullptr)
    tracePath = named;
  std::optional<FileTrace> trace;
  if (!tracePath.empty()) {
    trace.emplace(tracePath);
    std::string line = "command line:";
    for (const auto& word : words) line += " " + word;
    trace->Record(line);
    s.trace = &*trace;
    devices.timeSlice.trace = s.trace;
  }
  // The call log: <program>.log in the door's directory, or syslog.
  s.log.open = [&program](LogTarget target) {
    return target == LogTarget::Syslog ? SyslogSink(std::string(program.name))
                                       : FileLogSink(std::string(program.name) + ".log");
  };
  consoles.attachment = [&s](bool attached) {
    LogEvent(s, attached ? "ws41-console attached" : "ws41-console detached");
  };
  devices.keyboard->hangUpIsCarrier = [&s] { return HasConnection(s); };

  int code = kExitStartupFailure;
  std::string message;
  try {
    door(s, words);
  } catch (const ProgramEnded& end) {
    code = end.code;
    message = end.message;
  } catch (const std::exception& failure) {
    message = std::string(program.name) + ": " + failure.what();
    s.endReason = std::string("error: ") + failure.what();
  }
  const std::string how = EndOfCall(s, code, message);
  LogEvent(s, "end: " + how);
  if (s.trace) s.trace->Record("end: " + how);
  consoles.attachment = nullptr;
  devices.CloseTerminal(screen);
  consoles.DoorEnded(code);
  s.port.reset();
  for (const auto& note : s.exitNotes) std::fprintf(stderr, "%s\n", note.c_str());
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  // Every end but the door's own says how on standard error as well, for a
  // BBS log that keeps only that; a failure has said so above already.
  if (how != kNormalEnd && !how.starts_with("error: ") && !StartupEnded(s, code, message))
    std::fprintf(stderr, "%s: the call ended: %s\n", std::string(program.name).c_str(),
                 how.c_str());
  if (trace && !trace->failure.empty())
    std::fprintf(stderr, "%s: the trace could not be written: %s\n",
                 std::string(program.name).c_str(), trace->failure.c_str());
  if (!s.log.failure.empty())
    std::fprintf(stderr, "%s: the call log could not be written: %s\n",
                 std::string(program.name).c_str(), s.log.failure.c_str());
  return code;
}

}  // namespace doorkit
