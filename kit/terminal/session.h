#pragma once
// One Session holds the whole state of a call; every kit operation takes it
// first. There are no globals: a test builds a fresh session over fakes.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/codecs/cp437.h"
#include "kit/platform/platform.h"
#include "kit/screen/screen_host.h"
#include "kit/terminal/call_log.h"
#include "kit/terminal/color_cache.h"
#include "kit/terminal/command_line.h"
#include "kit/terminal/door_info.h"

namespace doorkit {

/// Where the test of the caller's character set stands.
struct CharsetTest {
  bool forced = false;   ///< the UTF8 or CP437 word: no test
  bool sent = false;     ///< the probe went out
  bool decided = true;   ///< the answer came, the time ran out, or no test
  float sentAt = 0;      ///< SecondsOfDay when it went out
  bool repaint = false;  ///< found UTF-8: the caller's screen is to be drawn again
};

/// The local screen (its cells, the emulator's state in `emulator`) is the
/// session's own base, so the emulator takes a session where a screen host is
/// asked for, and its cursor report reaches the caller's connection.
struct Session : ScreenHost {
  /// A session over the run's devices, with an empty door record: start-up
  /// (DoorStartup) fills it.
  explicit Session(Platform& platform)
      : ScreenHost(platform.video, platform.speaker), pc(platform) {}

  void Reply(std::string_view bytes) override {
    if (port) port->SendString(bytes);
  }

  Platform& pc;       ///< the devices
  DoorInfo info;      ///< the door record: the caller, the BBS, the time left
  ColorCache colors;  ///< the colour the caller's screen is known to be in
  /// The caller's connection; empty in a local run and until start-up opens it.
  std::unique_ptr<SerialPort> port;
  /// The command line as read (once, by RunDoor before anything is opened).
  CommandLine commandLine;
  /// What the command line asked of the connection (kind, IRQ, FOSSIL).
  ConnectionRequest link;
  /// The caller's terminal speaks UTF-8: the UTF8 word, or found during the
  /// call (TestCallerCharset, kit/call/detect_ansi.h). What the caller types
  /// is read as UTF-8 wherever it is valid UTF-8, with or without it
  /// (utf8_caller.h).
  bool callerUtf8 = false;
  CharsetTest charset;  ///< the test of the caller's character set
  /// What the connection told of the caller's terminal so far (telnet's
  /// answers, a pty's size); cols and rows 0 while not known.
  CallerTerminal terminal;
  /// Bytes read from the connection ahead of the key they belong to.
  std::string typedAhead;
  /// Lines for standard error once the sysop's terminal is back (a failed
  /// write-back, a file the door could not use).
  std::vector<std::string> exitNotes;
  /// The code the call's orderly end gives: kExitFileFailure once a file the
  /// call needed could not be read or written, so that the BBS's log shows it.
  int endCode = 0;
  /// The call log (kit/terminal/call_log.h).
  CallLog log;
  /// How the call ended, for the log's last line: empty for the door's own
  /// end, else "caller hung up", "time limit", a sysop key, a signal or an
  /// error (SetEndReason).
  std::string endReason;
  /// The trace of a bad call (TRACE=file or WS41_TRACE); null when off.
  Trace* trace = nullptr;

  /// The output pump waits while more than a few kB wait for the line (a slow
  /// line, an XOFF held, a caller who stopped reading). RunDoor hands it key
  /// input's rules to keep meanwhile, once for the call: the clock, the time
  /// limit, the carrier, the sysop's keys; local keys read then wait in
  /// heldKeys for GetKey. Without them (a session no program frame set up)
  /// the wait ends only when the line takes the output or the carrier is
  /// lost. lineWaitOff: in that wait already, or at the end of the call,
  /// which waits for no line.
  ///@{
  void (*keepRulesWhileLineWaits)(Session&) = nullptr;
  bool lineWaitOff = false;
  std::deque<std::string> heldKeys;
  ///@}

  /// Enter as key input hands it on (kit/call/get_key.h). callerSentCr: the
  /// caller's last byte was a CR, so an LF or NUL right after it is the same
  /// Enter. enterAfterAnswer: the side (GetKey's fromLocal) whose one-key
  /// answer has just filled a field; an Enter that is its next key belongs to
  /// the answer. -1: none.
  ///@{
  bool callerSentCr = false;
  std::int16_t enterAfterAnswer = -1;
  ///@}
  /// The next GetKey drops what the caller sent before the output waiting
  /// then has left (DropKeysSentBeforeNextWait).
  bool dropKeysOnSend = false;
};

/// Whether bytes go to and come from a caller. This, not ComPort, is what the
/// kit asks: a caller on standard input or an inherited socket has a
/// connection whatever port number the drop file names.
inline bool HasConnection(const Session& s) { return s.port != nullptr; }

/// Exit codes a BBS's log can tell apart.
constexpr int kExitNormal = 0;          ///< the call ended (also by hang-up or the sysop's keys)
constexpr int kExitStartupFailure = 1;  ///< no configuration file, drop file or connection
constexpr int kExitUsage = 2;  ///< a command-line word beginning with -- the door does not know
constexpr int kExitFileFailure = 3;  ///< the call ended after a file could not be read or written

/// The end of the program: thrown below main, caught at the entry, so that
/// destructors put the terminal back and close the connection.
/// message, when set, is written to standard error once the terminal is back.
struct ProgramEnded {
  int code = 0;         ///< the program's exit code
  std::string message;  ///< for standard error; empty: none
};
/// Ends the program from anywhere below main by throwing ProgramEnded{code,
/// message}; RunDoor (or the test) catches it. A door must let it pass.
[[noreturn]] inline void EndProgram(int code, std::string message = {}) {
  throw ProgramEnded{code, std::move(message)};
}

}  // namespace doorkit
