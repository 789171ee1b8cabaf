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

}  // namespace doorkit
