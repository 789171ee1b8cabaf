#pragma once
// The call log: one line an event of the call, "node <n> <caller>: <event>",
// which the sink stamps with the date and time. The kit writes the start,
// the sysop's tools, the write-back and the end; a door adds its own events
// with LogEvent. A line that cannot be written never ends or slows the call:
// the first reason is kept for one note on standard error at the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/platform/devices.h"

namespace doorkit {

struct Session;

/// Where the call log goes: the door's own file (`<program>.log` in its
/// directory), the system log (the word SYSLOG), or nowhere (NOLOG).
enum class LogTarget { File, Syslog, Off };

/// The call log of one call, in Session::log.
struct CallLog {
  /// Makes the sink for a target; set by the program's main (RunDoor).
  /// Unset, as in unit tests, the call logs nothing.
  std::function<std::unique_ptr<LogSink>(LogTarget)> open;
  /// Where the lines go now; null while the log is off.
  std::unique_ptr<LogSink> sink;
  /// Why a line could not be written, the first time; empty while all went.
  std::string failure;
};

/// Opens the call's log for target through CallLog::open (nothing for Off);
/// start-up calls it from the command line's words.
void OpenCallLog(Session& s, LogTarget target);
/// Writes event (for example "saved the message") as a line of the call log
/// with the node and the caller. Never fails the call: a line that cannot
/// be written is counted in CallLog::failure and the call goes on.
void LogEvent(Session& s, std::string_view event);
/// The line a sink is given for an event: "node <n> <caller>: <event>", the
/// caller's code page 437 name as UTF-8, control bytes of the event as
/// blanks, "-" for a caller not known yet.
std::string CallLogLine(std::int16_t node, std::string_view caller, std::string_view event);
/// Keeps how the call ended (Session::EndReason) for the end's line: the
/// first reason given stands, so a failed write-back after F7 is still F7's end.
void SetEndReason(Session& s, std::string reason);

}  // namespace doorkit
