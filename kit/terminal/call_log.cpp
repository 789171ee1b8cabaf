#include "kit/terminal/call_log.h"

#include "kit/terminal/session.h"

namespace doorkit {

void OpenCallLog(Session& s, LogTarget target) {
  s.log.sink.reset();
  if (target != LogTarget::Off && s.log.open) s.log.sink = s.log.open(target);
}

std::string CallLogLine(std::int16_t node, std::string_view caller, std::string_view event) {
  std::string line = "node " + std::to_string(node) + " ";
  line += caller.empty() ? std::string_view("-") : caller;
  line += ": ";
  // One event, one line: a message that brings its own line ends stays on it.
  for (char ch : event) line += ch == '\n' || ch == '\r' ? ' ' : ch;
  return line;
}

void LogEvent(Session& s, std::string_view event) {
  if (!s.log.sink) return;
  std::string error;
  if (!s.log.sink->Write(CallLogLine(s.info.NodeNumber, s.info.UserName, event), error) && s.log.failure.empty())
    s.log.failure = error.empty() ? "a line could not be written" : error;
}

void SetEndReason(Session& s, std::string reason) {
  if (s.EndReason.empty()) s.EndReason = std::move(reason);
}

}  // namespace doorkit
