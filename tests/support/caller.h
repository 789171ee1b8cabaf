#pragma once
// The built door as a child process with a real caller on the other end of
// its connection: a pty pair, the door on the slave (as a serial device it
// opens itself, or as its standard input and output), or a socket pair whose
// other end the door inherits as a descriptor. The test holds the caller's
// end, sends keys and collects every byte the door sends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace doorkit::testing {

enum class Line {
  SerialPty,  // the door opens the slave by the path WS41_COM1 names
  // The slave is the door's standard input and output and controlling
  // terminal; WS41_COM1 names it too, as a drop file's COM1 is the line the
  // BBS runs the door on when the BBS answers a modem itself.
  StdioPty,
  Socket,  // the door's end of a socket pair is its descriptor 3
};

// The descriptor number a socket caller's end has in the door.
constexpr int kDoorSocketFd = 3;

// A door that ends while the test still writes to it must not take the test
// program with it: the write fails with EPIPE instead.
inline const bool kWritesToAGoneDoorFail = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

class Caller {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts program in dir with args and the extra environment entries
  // ("WS41_COM1=..." replaces the slave's path); output, when not the
  // connection, goes to dir/door.out and standard error always to
  // dir/door.err. waiting: bytes already in a socket when the door starts,
  // as a BBS passes them on.
  Caller(const std::string& dir, Line line, const std::vector<std::string>& args,
         const std::vector<std::string>& env = {},
         const std::string& program = WS41_BINARY_DIR "/door/ws41", std::string_view waiting = {})
      : line_(line) {
    int doorEnd = -1;
    if (line == Line::Socket) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
      fd_ = sv[0];
      doorEnd = sv[1];
      fcntl(fd_, F_SETFD, FD_CLOEXEC);
      if (!waiting.empty() && write(fd_, waiting.data(), waiting.size()) < 0) return;
    } else {
      fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) return;
      slavePath_ = ptsname(fd_);
      // Held open by the test, so that the slave's mode can be read at any
      // time; the master then sees the door's end only as the door's exit.
      slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      tcgetattr(slave_, &startMode_);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "WS41_COM", 8) != 0) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    bool namesCom1 = false;
    for (const auto& e : env) namesCom1 = namesCom1 || e.rfind("WS41_COM1=", 0) == 0;
    if (line != Line::Socket && !namesCom1) envStore.push_back("WS41_COM1=" + slavePath_);
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    for (auto& e : envStore) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    const std::string out = dir + "/door.out", err = dir + "/door.err";

    // The BBS keeps its own descriptor of what it hands the door, and goes
    // on using it after the door: the door's end of the socket, or the
    // slave that becomes the door's standard input and output.
    bbsFd_ = line == Line::Socket ? doorEnd : line == Line::StdioPty ? slave_ : -1;
    if (doorEnd >= 0) fcntl(doorEnd, F_SETFD, FD_CLOEXEC);
    if (bbsFd_ >= 0) startFlags_ = fcntl(bbsFd_, F_GETFL);
    pid_ = fork();
    if (pid_ != 0) {
      start_ = Clock::now();
      return;
    }
    // The child: a session of its own, as a BBS starts a door.
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(errFd, STDERR_FILENO);
    if (line == Line::StdioPty) {
      ioctl(slave_, TIOCSCTTY, 0);  // the door's controlling terminal
      dup2(slave_, STDIN_FILENO);
      dup2(slave_, STDOUT_FILENO);
    } else {
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
      if (doorEnd == kDoorSocketFd) fcntl(doorEnd, F_SETFD, 0);
      if (doorEnd >= 0) dup2(doorEnd, kDoorSocketFd);
    }
    close_range(line == Line::Socket ? kDoorSocketFd + 1 : 3, ~0U, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ~Caller() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
    if (slave_ >= 0) close(slave_);
    if (bbsFd_ >= 0 && bbsFd_ != slave_) close(bbsFd_);
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  pid_t Pid() const { return pid_; }
  int Slave() const { return slave_; }
  // The BBS's descriptor of the connection it handed over (-1 for a device
  // the door opens itself); it shares the file status flags with the door's.
  int BbsDescriptor() const { return bbsFd_; }
  // The slave's terminal mode and the BBS descriptor's file status flags as
  // they were before the door started.
  const termios& StartMode() const { return startMode_; }
  int StartFlags() const { return startFlags_; }
  const std::string& SlavePath() const { return slavePath_; }
  const std::string& Received() const { return received_; }
  Clock::time_point Started() const { return start_; }
  Clock::time_point Ended() const { return end_; }

  void Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = write(fd_, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      } else {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
      }
    }
  }
  // Reads until what came after the first `from` bytes holds text; false
  // after the timeout.
  bool WaitFor(std::string_view text, double seconds = 10, std::size_t from = 0) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (received_.find(text, from) == std::string::npos) {
      if (Clock::now() >= end || !Read(20)) return received_.find(text, from) != std::string::npos;
    }
    return true;
  }
  // The caller is now on fd, a connection the door made itself and the test
  // accepted; the test's end of the line the door was started with goes.
  void CallOn(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  // The caller hangs up: the caller's end of the connection is closed.
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Signal(int sig) { kill(pid_, sig); }
  // Waits for the door to end, gathering what it sends meanwhile; its exit
  // code, or -1 when it is still running after the timeout (it is then
  // killed) or did not end by exit.
  int Exit(double seconds = 10) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (!exited_) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        exited_ = true;
        end_ = Clock::now();
        break;
      }
      if (Clock::now() >= end) return -1;
      if (!Read(1)) usleep(500);
    }
    while (Read(0)) {
    }
    if (exitCode_ == -2) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitCode_;
  }

 private:
  // One read of what waits within ms; false once nothing more will come.
  bool Read(int ms) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return !exited_;
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      received_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;  // end of file, or EIO once the pty's slave is closed
  }

  Line line_;
  int fd_ = -1, slave_ = -1, bbsFd_ = -1;
  termios startMode_{};
  int startFlags_ = -1;
  std::string slavePath_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int exitCode_ = -2;
  std::string received_;
  Clock::time_point start_{}, end_{};
};

}  // namespace doorkit::testing
