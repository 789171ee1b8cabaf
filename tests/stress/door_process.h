#pragma once
// The built door as a child process: its caller on a socket pair (-H3) or a
// pty (STDIO), and, when asked, a sysop's terminal on a pty of its own that
// is drained as the door draws on it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ws41::stress {

inline const std::string kDoor = WS41_BINARY_DIR "/door/ws41";

// The door's memory and its count of writes are the plain build's figures.
#ifdef WS41_SANITIZED_BUILD
#define SKIP_WHEN_SANITIZED() \
  GTEST_SKIP() << "a sanitized door's memory and writes are not the door's own"
#else
#define SKIP_WHEN_SANITIZED() (void)0
#endif
inline const std::string kSetup = WS41_BINARY_DIR "/setup/ws41cfg";

// A door that ends while the test still writes to it must not take the test
// program with it: the write fails with EPIPE instead.
inline const bool kWritesToAGoneDoorFail = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The file's inode number: an atomic replace gives the name a new one.
inline ino_t Inode(const std::filesystem::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Local time of day in seconds, with its fraction: the door's own clock.
inline double LocalSecondsOfDay() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec +
         static_cast<double>(ts.tv_nsec) / 1e9;
}

// A number from a "name: value" line of a file under /proc/<pid>/; -1 when
// there is none.
inline long long ProcField(int pid, const std::string& file, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string key;
  long long value = 0;
  while (in >> key) {
    if (key == name + ":" && in >> value) return value;
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

// Times the process was switched off its CPU: each wake-up of a waiting
// process is one (voluntary) switch, and being pushed off is the other kind.
inline long long ContextSwitches(int pid) {
  return ProcField(pid, "status", "voluntary_ctxt_switches") +
         ProcField(pid, "status", "nonvoluntary_ctxt_switches");
}

// write(2) and its kin the process has made, to any file (send(2) is not one).
inline long long WriteCalls(int pid) { return ProcField(pid, "io", "syscw"); }

// A BBS node's files in one directory: the kit configuration, the door's
// options and a DOOR.SYS with 45 minutes left.
struct Bbs {
  explicit Bbs(std::filesystem::path where) : dir(std::move(where)) {
    std::filesystem::create_directories(dir);
    WriteFile(dir / "WS41.CFG", "Night Owl BBS\r\nJane Sysop\r\n" + dir.string() + "/\r\n 2 \r\n");
    WriteFile(dir / "ws41.dat",
              "Jane Sysop\r\n 0 \r\n 0 \r\n 1 \r\nAUTO\r\nANS\r\nASC\r\n@CLS@\r\n@PAUSE@\r\n");
  }
  static std::string DoorSys(const std::string& name = "John Doe", int minutes = 45) {
    return "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\n" + name +
           "\r\nSpringfield, IL\r\n555-123-4567\r\n555-123-4567\r\nPASSWORD\r\n30\r\n12\r\n"
           "12/23/26\r\n" +
           std::to_string(minutes * 60) + "\r\n" + std::to_string(minutes) +
           "\r\nGR\r\n23\r\nY\r\n1,2,3\r\n1\r\n01/01/99\r\n";
  }
  std::filesystem::path dir;
};

// None: no caller's line at all, standard input and output on /dev/null.
enum class Caller { Socket, Pty, None };

class DoorProcess {
 public:
  struct Options {
    Caller caller = Caller::Socket;
    bool console = false;           // a sysop's terminal on a pty of its own
    std::vector<std::string> args;  // after the program name; -H3 or STDIO is added
    std::vector<std::string> env;   // NAME=value added to the environment
    std::string program = kDoor;
    // What the launcher does in the child just before the exec (its signal
    // mask and dispositions are the door's at the start).
    std::function<void()> beforeExec;
    // Traced, so that its own peak memory (VmHWM) is read as it ends: the
    // child's rusage also counts the copy of this process it began as.
    bool tracePeak = false;
  };

  DoorProcess(const std::filesystem::path& dir, std::vector<std::string> args,
              Caller caller = Caller::Socket, bool console = false,
              std::vector<std::string> env = {})
      : DoorProcess(dir, WithArgs(std::move(args), caller, console, std::move(env))) {}
  static Options WithArgs(std::vector<std::string> args, Caller caller, bool console,
                          std::vector<std::string> env) {
    Options o;
    o.args = std::move(args);
    o.caller = caller;
    o.console = console;
    o.env = std::move(env);
    return o;
  }
  DoorProcess(const std::filesystem::path& dir, Options o) {
    int child = -1;
    if (o.caller == Caller::Socket || o.caller == Caller::None) {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
      caller_ = sv[0];
      child = sv[1];
      if (o.caller == Caller::Socket) o.args.push_back("-H3");
    } else {
      int slave;
      if (openpty(&caller_, &slave, nullptr, nullptr, nullptr) != 0) std::abort();
      // The door holds only its own ends: a master left open in a child
      // would keep the pty from ever hanging up.
      fcntl(caller_, F_SETFD, FD_CLOEXEC);
      fcntl(slave, F_SETFD, FD_CLOEXEC);
      child = slave;
      o.args.push_back("STDIO");
    }
    int consoleSlave = -1;
    if (o.console) {
      struct winsize ws {};
      ws.ws_row = 25;
      ws.ws_col = 80;
      if (openpty(&console_, &consoleSlave, nullptr, nullptr, &ws) != 0) std::abort();
      fcntl(console_, F_SETFD, FD_CLOEXEC);
      fcntl(consoleSlave, F_SETFD, FD_CLOEXEC);
      tcgetattr(consoleSlave, &consoleBefore_);
      consoleSlave_ = fcntl(consoleSlave, F_DUPFD_CLOEXEC, 0);
    }
    // Outside the door's directory, which a test may have filled or made read-only.
    errPath_ = std::filesystem::temp_directory_path() /
               ("ws41-door-err-" + std::to_string(getpid()) + "-" + std::to_string(++Counter()));
    std::vector<std::string> argv{o.program};
    argv.insert(argv.end(), o.args.begin(), o.args.end());
    started_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (chdir(dir.c_str()) != 0) _exit(120);
      int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (o.console) {
        ioctl(consoleSlave, TIOCSCTTY, 0);
        dup2(consoleSlave, 0);
        dup2(consoleSlave, 1);
      } else if (o.caller == Caller::Pty) {
        ioctl(child, TIOCSCTTY, 0);
        dup2(child, 0);
        dup2(child, 1);
      } else {
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(null, 0);
        dup2(null, 1);
      }
      dup2(err, 2);
      if (o.caller == Caller::Socket) {
        if (child == 3) fcntl(3, F_SETFD, 0);
        else dup2(child, 3);  // dup2 clears close-on-exec
      }
      std::vector<char*> cargv;
      for (auto& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      for (auto& e : o.env) putenv(e.data());
      if (o.beforeExec) o.beforeExec();
      execv(o.program.c_str(), cargv.data());
      _exit(127);
    }
    close(child);
    if (consoleSlave >= 0) close(consoleSlave);
    if (o.tracePeak) traced_ = ptrace(PTRACE_SEIZE, pid_, 0, PTRACE_O_TRACEEXIT) == 0;
    fcntl(caller_, F_SETFL, O_NONBLOCK);
    if (console_ >= 0) fcntl(console_, F_SETFL, O_NONBLOCK);
  }
  ~DoorProcess() {
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    CloseCaller();
    if (console_ >= 0) close(console_);
    if (consoleSlave_ >= 0) close(consoleSlave_);
    std::error_code ec;
    std::filesystem::remove(errPath_, ec);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  int Pid() const { return pid_; }
  // The caller's end of the connection, for a caller who writes and never reads.
  int CallerFd() const { return caller_; }
  const std::string& Received() const { return received_; }
  std::string Errors() const { return ReadFile(errPath_); }
  std::chrono::steady_clock::time_point Started() const { return started_; }

  void Send(const std::string& bytes) {
    std::size_t done = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (done < bytes.size() && std::chrono::steady_clock::now() < end) {
      ssize_t n = write(caller_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        return;  // the door is gone
      } else {
        Pump(5);
      }
    }
  }
  // Keys the caller types once the question is on its screen: what the
  // caller sends before it answers nothing.
  void Answer(const std::string& bytes) {
    WaitFor("Y/N");
    Send(bytes);
  }
  // Keys the sysop presses, as the terminal sends them.
  void SendConsole(const std::string& bytes) {
    if (console_ >= 0) (void)!write(console_, bytes.data(), bytes.size());
  }
  void CloseCaller() {
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
  }
  void Signal(int sig) { kill(pid_, sig); }

  // Reads what the door sent for up to ms milliseconds, draining its console.
  void Pump(int ms) {
    std::vector<pollfd> fds;
    if (caller_ >= 0) fds.push_back({caller_, POLLIN, 0});
    if (console_ >= 0) fds.push_back({console_, POLLIN, 0});
    if (fds.empty()) return;
    if (poll(fds.data(), fds.size(), ms) <= 0) return;
    char buffer[65536];
    for (auto& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(p.fd, buffer, sizeof buffer);
      if (n > 0 && p.fd == caller_) received_.append(buffer, static_cast<std::size_t>(n));
      if (n > 0 && p.fd == console_) consoleText_.append(buffer, static_cast<std::size_t>(n));
      if (n <= 0 && p.fd == console_ && errno != EAGAIN) {
        close(console_);
        console_ = -1;
      }
    }
  }
  // Waits until the caller has been sent text (counted from offset `from`).
  bool WaitFor(const std::string& text, double seconds = 5, std::size_t from = 0) {
    auto start = std::chrono::steady_clock::now();
    while (received_.find(text, from) == std::string::npos) {
      if (Seconds(start) > seconds || Exited(0))
        return received_.find(text, from) != std::string::npos;
      Pump(20);
    }
    return true;
  }
  // Whether the door has ended, waiting up to `seconds`; the status is kept.
  bool Exited(double seconds) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
      if (status_ >= 0) return true;
      int st;
      if (wait4(pid_, &st, WNOHANG | __WALL, &usage_) == pid_) {
        if (WIFSTOPPED(st)) {  // traced: at its exit, or a signal on its way
          const bool exiting = (st >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8));
          if (exiting) peakAtExit_ = ProcField(pid_, "status", "VmHWM");
          ptrace(PTRACE_CONT, pid_, 0, exiting ? 0 : WSTOPSIG(st));
          continue;
        }
        status_ = st;
        ended_ = std::chrono::steady_clock::now();
        // What the door wrote last is still in the kernel's buffers.
        for (std::size_t seen = SIZE_MAX; seen != received_.size() + consoleText_.size();) {
          seen = received_.size() + consoleText_.size();
          Pump(0);
        }
        return true;
      }
      if (Seconds(start) >= seconds) return false;
      Pump(5);
    }
  }
  // The exit code, or 128 + signal, or -1 when the door did not end in time.
  int ExitCode(double seconds = 5) {
    if (!Exited(seconds)) return -1;
    if (WIFEXITED(status_)) return WEXITSTATUS(status_);
    return 128 + WTERMSIG(status_);
  }
  std::chrono::steady_clock::time_point Ended() const { return ended_; }
  // Once ended: the door's peak resident memory in kB, and its CPU seconds.
  // The peak is the process's own when it was traced (Options::tracePeak),
  // else its rusage's, which also counts the copy of this process it began as.
  long PeakKilobytes() const {
    return traced_ && peakAtExit_ >= 0 ? static_cast<long>(peakAtExit_) : usage_.ru_maxrss;
  }
  bool PeakIsOwn() const { return traced_ && peakAtExit_ >= 0; }
  double CpuSeconds() const {
    return static_cast<double>(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
           static_cast<double>(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
  }
  // Whether the sysop's terminal is in the mode it had before the door.
  bool ConsoleModeRestored() const {
    struct termios now {};
    if (consoleSlave_ < 0 || tcgetattr(consoleSlave_, &now) != 0) return false;
    return now.c_iflag == consoleBefore_.c_iflag && now.c_oflag == consoleBefore_.c_oflag &&
           now.c_lflag == consoleBefore_.c_lflag && now.c_cflag == consoleBefore_.c_cflag;
  }
  // Everything the door drew on the sysop's terminal.
  const std::string& ConsoleText() const { return consoleText_; }

 private:
  static int& Counter() {
    static int n = 0;
    return n;
  }
  int pid_ = -1;
  int status_ = -1;
  bool traced_ = false;
  long long peakAtExit_ = -1;
  int caller_ = -1;
  int console_ = -1;
  int consoleSlave_ = -1;
  struct termios consoleBefore_ {};
  struct rusage usage_ {};
  std::string consoleText_;
  std::string received_;
  std::filesystem::path errPath_;
  std::chrono::steady_clock::time_point started_, ended_;
};

// A directory on a tmpfs (/dev/shm) that is removed at the end.
class ShmDir {
 public:
  ShmDir() {
    char name[] = "/dev/shm/ws41-stress_XXXXXX";
    if (!mkdtemp(name)) {
      char alt[] = "/tmp/ws41-stress_XXXXXX";
      path_ = mkdtemp(alt);
    } else {
      path_ = name;
    }
  }
  ~ShmDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The events of the call log in dir (<program>.log), each "node <n> <caller>:
// <event>" without the date and time before it; a line that does not start
// with a date and time is kept whole, so a test sees it.
inline std::vector<std::string> CallLog(const std::filesystem::path& dir,
                                        const std::string& program = "ws41") {
  std::vector<std::string> events;
  const std::string text = ReadFile(dir / (program + ".log"));
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    const bool stamped =
        line.size() > 20 && line[4] == '-' && line[10] == ' ' && line[13] == ':' && line[19] == ' ';
    events.push_back(stamped ? line.substr(20) : line);
    pos = end + 1;
  }
  return events;
}

// The lines of a file split at CR LF (a last part without one is kept).
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace ws41::stress
