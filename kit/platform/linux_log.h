#pragma once
// The call log's lines on Linux: appended to a file, or sent to syslog.
#include <memory>
#include <string>
#include <string_view>

#include "kit/platform/devices.h"

namespace doorkit {

// Each line "YYYY-MM-DD HH:MM:SS <line>" appended in one write, so the
// nodes of one directory never interleave; the file is made (mode 0666 less
// the umask) at the first line.
std::unique_ptr<LogSink> FileLogSink(std::string path);
// Each line a datagram "<14>Mmm dd HH:MM:SS <program>[<pid>]: <line>" (user,
// info) to the system's log socket, /dev/log unless WS41_SYSLOG_SOCKET names
// another. Never waits: a full socket loses the line and says so.
std::unique_ptr<LogSink> SyslogSink(std::string program);

// The trace of one call appended to a file: each record one line, the
// seconds since the trace began, then what it is; bytes escaped (\xNN for
// control bytes and those past 126, telnet commands by name). A file that
// cannot be opened or written keeps the reason in failure and is not tried
// again.
class FileTrace : public Trace {
 public:
  explicit FileTrace(const std::string& path);
  ~FileTrace() override;
  FileTrace(const FileTrace&) = delete;
  FileTrace& operator=(const FileTrace&) = delete;
  void Record(std::string_view what, std::string_view bytes = {}) override;
  std::string failure;

 private:
  std::string path_;
  int fd_ = -1;
  long long startNs_ = 0;
};

// Bytes as the trace shows them.
std::string TraceEscape(std::string_view bytes);

}  // namespace doorkit
