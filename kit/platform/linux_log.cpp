#include "kit/platform/linux_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace doorkit {

namespace {

std::string Stamp(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

class FileSink : public LogSink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}
  ~FileSink() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Write(std::string_view line, std::string& error) override {
    // Non-blocking: a FIFO or a device named as the log must not hold the call.
    if (fd_ < 0)
      fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                 0666);
    if (fd_ < 0) {
      error = path_ + ": " + std::strerror(errno);
      return false;
    }
    std::string text = Stamp("%Y-%m-%d %H:%M:%S ");
    text.append(line);
    text += '\n';
    const ssize_t wrote = write(fd_, text.data(), text.size());
    if (wrote == static_cast<ssize_t>(text.size())) return true;
    error = path_ + ": " + (wrote < 0 ? std::strerror(errno) : "the disk is full");
    return false;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

class Syslog : public LogSink {
 public:
  explicit Syslog(std::string program) : program_(std::move(program)) {
    const char* named = std::getenv("WS41_SYSLOG_SOCKET");
    path_ = named != nullptr && *named != '\0' ? named : "/dev/log";
  }
  ~Syslog() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Write(std::string_view line, std::string& error) override {
    if (fd_ < 0 && !Connect(error)) return false;
    std::string text =
        "<14>" + Stamp("%b %e %H:%M:%S ") + program_ + "[" + std::to_string(getpid()) + "]: ";
    text.append(line);
    if (send(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return true;
    error = path_ + ": " + std::strerror(errno);
    return false;
  }

 private:
  bool Connect(std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.size() >= sizeof address.sun_path) {
      error = path_ + ": the name is too long for a socket";
      return false;
    }
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      return true;
    error = path_ + ": " + std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }

  std::string program_, path_;
  int fd_ = -1;
};

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

const char* TelnetCommand(unsigned char b) {
  switch (b) {
    case 240: return "SE";
    case 241: return "NOP";
    case 244: return "IP";
    case 246: return "AYT";
    case 250: return "SB";
    case 251: return "WILL";
    case 252: return "WONT";
    case 253: return "DO";
    case 254: return "DONT";
    case 255: return "IAC";
    default: return nullptr;
  }
}

}  // namespace

std::string TraceEscape(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 255 && i + 1 < bytes.size()) {
      const auto command = static_cast<unsigned char>(bytes[i + 1]);
      if (const char* name = TelnetCommand(command)) {
        out += "<IAC ";
        out += name;
        ++i;
        if (command >= 251 && command <= 254 && i + 1 < bytes.size())
          out += " " + std::to_string(static_cast<unsigned char>(bytes[++i]));
        out += '>';
        continue;
      }
    }
    if (b == '\\') {
      out += "\\\\";
    } else if (b == '\r' || b == '\n') {
      out += b == '\r' ? "\\r" : "\\n";
    } else if (b >= 32 && b < 127) {
      out += static_cast<char>(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

FileTrace::FileTrace(const std::string& path) : path_(path), startNs_(MonotonicNs()) {
  fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd_ < 0) failure = path + ": " + std::strerror(errno);
  else
    Record("trace of process " + std::to_string(getpid()) + " begun " + Stamp("%Y-%m-%d %H:%M:%S"));
}

FileTrace::~FileTrace() {
  if (fd_ >= 0) close(fd_);
}

void FileTrace::Record(std::string_view what, std::string_view bytes) {
  if (fd_ < 0) return;
  char time[32];
  std::snprintf(time, sizeof time, "%10.3f ", static_cast<double>(MonotonicNs() - startNs_) / 1e9);
  std::string line = time;
  line.append(what);
  if (!bytes.empty()) {
    line += " " + std::to_string(bytes.size()) + ": ";
    line += TraceEscape(bytes);
  }
  line += '\n';
  if (write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size())) return;
  failure = path_ + ": " + (errno != 0 ? std::strerror(errno) : "the disk is full");
  close(fd_);
  fd_ = -1;
}

std::unique_ptr<LogSink> FileLogSink(std::string path) {
  return std::make_unique<FileSink>(std::move(path));
}

std::unique_ptr<LogSink> SyslogSink(std::string program) {
  return std::make_unique<Syslog>(std::move(program));
}

}  // namespace doorkit
