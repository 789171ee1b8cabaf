#include "kit/platform/linux_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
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
    if (fd_ < 0) fd_ = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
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
    std::string text = "<14>" + Stamp("%b %e %H:%M:%S ") + program_ + "[" + std::to_string(getpid()) + "]: ";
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
    if (fd_ >= 0 && connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    error = path_ + ": " + std::strerror(errno);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return false;
  }

  std::string program_, path_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<LogSink> FileLogSink(std::string path) { return std::make_unique<FileSink>(std::move(path)); }

std::unique_ptr<LogSink> SyslogSink(std::string program) { return std::make_unique<Syslog>(std::move(program)); }

}  // namespace doorkit
