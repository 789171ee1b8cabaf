#include "kit/terminal/call_log.h"

#include "kit/codecs/cp437.h"
#include "kit/terminal/session.h"

namespace doorkit {

void OpenCallLog(Session& s, LogTarget target) {
  s.log.sink.reset();
  if (target != LogTarget::Off && s.log.open) s.log.sink = s.log.open(target);
}

std::string CallLogLine(std::int16_t node, std::string_view caller, std::string_view event) {
  std::string line = "node " + std::to_string(node) + " ";
  // The caller's name is code page 437, as the drop file has it: in the log
  // it is UTF-8, its control bytes as their glyphs, so that nothing a caller
  // calls himself reaches the sysop's terminal as a control sequence.
  if (caller.empty()) line += '-';
  for (unsigned char b : caller) AppendCp437AsUtf8(line, b);
  line += ": ";
  // One event, one line: a message's own line ends and control bytes are
  // blanks. The rest (paths, system messages) is the system's text already.
  for (char ch : event) line += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f ? ' ' : ch;
  return line;
}

void LogEvent(Session& s, std::string_view event) {
  if (!s.log.sink) return;
  std::string error;
  if (!s.log.sink->Write(CallLogLine(s.info.NodeNumber, s.info.UserName, event), error) &&
      s.log.failure.empty())
    s.log.failure = error.empty() ? "a line could not be written" : error;
}

void SetEndReason(Session& s, std::string reason) {
  if (s.EndReason.empty()) s.EndReason = std::move(reason);
}

}  // namespace doorkit
