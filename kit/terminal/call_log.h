#pragma once
// The call log: one line an event of the call, "node <n> <caller>: <event>",
// which the sink stamps with the date and time. The kit writes the start,
// the sysop's tools, the write-back and the end; a door adds its own events
// with LogEvent. A line that cannot be written never ends or slows the call:
// the first reason is kept for one note on standard error at the end.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/platform/devices.h"

namespace doorkit {

struct Session;

enum class LogTarget { File, Syslog, Off };

struct CallLog {
  // Makes the sink for a target; set by the program's main (RunDoor). Unset,
  // as in unit tests, the call logs nothing.
  std::function<std::unique_ptr<LogSink>(LogTarget)> open;
  std::unique_ptr<LogSink> sink;
  std::string failure;  // why a line could not be written, the first time
};

void OpenCallLog(Session& s, LogTarget target);
void LogEvent(Session& s, std::string_view event);
// The line a sink is given for an event.
std::string CallLogLine(std::int16_t node, std::string_view caller, std::string_view event);

// How the call ended, kept for the end's line (the first reason given
// stands: a failed write-back after F7 is still F7's end).
void SetEndReason(Session& s, std::string reason);

}  // namespace doorkit
