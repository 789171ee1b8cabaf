#include "kit/platform/console_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/platform/console_socket.h"
#include "kit/platform/files.h"
#include "kit/platform/signals.h"

namespace doorkit {

namespace {

// Connections that have not yet said what they want; an older one is let
// go when more come.
constexpr std::size_t kGreetingMax = 4;
// Messages read from the console in one serve: a console that never stops
// sending cannot hold the door in the loop.
constexpr int kReadsPerServe = 64;
// Tries, a millisecond apart, at the sockets' lock while another door
// of the directory makes its socket (which takes it some microseconds).
constexpr int kLockTries = 500;

long MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec);
}

// The door's user as the refusal names it: by the local account's name.
std::string UserName(uid_t uid) {
  const std::string name = LocalAccountName("/etc/passwd", uid);
  return name == std::to_string(uid) ? "user " + name : name;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A console's connection let go with nothing of its left unread, so that
// what the door sent last (its end, a refusal) is what the console reads
// next, not an error.
void CloseRead(int& fd) {
  std::string message;
  for (int i = 0;
       fd >= 0 && i < kReadsPerServe && ReceiveConsoleMessage(fd, message) == Receipt::Message;
       ++i) {
  }
  CloseFd(fd);
}

bool Contains(const std::vector<int>& fds, int fd) {
  return fd >= 0 && std::find(fds.begin(), fds.end(), fd) != fds.end();
}

// Doors of one directory make their sockets one at a time, so that two
// doors of one node cannot both find the old socket stale and the later one
// take over the earlier one's. The lock is one of its own, never the save
// lock: a door at the question does not wait for another node's save. A
// lock held too long is not waited for.
class SocketTurn {
 public:
  SocketTurn() : lock_("ws41-console.lock") {
    for (int i = 1; i < kLockTries && !lock_.Try() && !lock_.Failed(); ++i) usleep(1000);
  }

 private:
  PrivateLock lock_;
};

int Bind(int fd, const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Made with mode 0600 from the start: no moment in which another user
  // could connect.
  const mode_t old = umask(0177);
  const int result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int failure = errno;
  umask(old);
  errno = failure;
  return result;
}

// A socket of the node's name is there already: a live door's (it answers)
// or one left by a door that was killed (nobody listens). Only a socket
// nobody listens on may be replaced.
bool MayTakePlace(const std::string& path, std::string& why) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISSOCK(st.st_mode)) {
    why = path + " is in the way and is not a socket";
    return false;
  }
  const int probe = ConnectConsoleSocket(path);
  const int failure = errno;
  if (probe >= 0) close(probe);
  if (probe < 0 && (failure == ECONNREFUSED || failure == ENOENT)) return true;
  why = "another door of this node has " + path;
  return false;
}

}  // namespace

ConsoleServer::ConsoleServer(const PcScreen& screen, std::string door)
    : screen_(screen), door_(std::move(door)), startedAt_(MonotonicSeconds()) {}

ConsoleServer::~ConsoleServer() { Close(); }

bool ConsoleServer::Listen(int node, std::string& why) {
  const std::string path = ConsoleSocketName(door_, node);
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    why = path + ": " + std::strerror(ENAMETOOLONG);
    return false;
  }
  SocketTurn lock;
  if (!MayTakePlace(path, why)) return false;
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("console socket: ") + std::strerror(errno);
    return false;
  }
  // The socket is made under another name and put in place once it listens:
  // a console that finds the node's name always finds a door listening, and
  // a killed door's socket is replaced in one step.
  const std::string made = path + "." + std::to_string(getpid()) + ".tmp";
  bool placed = false;
  if (made.size() >= sizeof(sockaddr_un{}.sun_path)) {
    errno = ENAMETOOLONG;
  } else {
    unlink(made.c_str());  // left by a killed process that had this number
    placed = Bind(fd, made) == 0;
  }
  if (!placed || listen(fd, 8) != 0 || rename(made.c_str(), path.c_str()) != 0) {
    why = path + ": " + std::strerror(errno);
    if (placed) unlink(made.c_str());
    close(fd);
    return false;
  }
  listener_ = fd;
  path_ = path;
  node_ = node;
  return true;
}

void ConsoleServer::Close() {
  Detach();
  for (int& fd : greeting_) CloseFd(fd);
  greeting_.clear();
  if (listener_ >= 0) {
    CloseFd(listener_);
    unlink(path_.c_str());
  }
}

void ConsoleServer::BeforeWait() {
  if (!tried_ && call) {
    if (const auto now = call()) {
      tried_ = true;
      std::string why;
      if (!Listen(now->node, why) && unavailable)
        unavailable("No sysop console for node " + std::to_string(now->node) + ": " + why + ".");
    }
  }
  if (console_ >= 0) SendScreen(false);
}

void ConsoleServer::AddDescriptors(std::vector<int>& descriptors) {
  if (listener_ >= 0) descriptors.push_back(listener_);
  for (int fd : greeting_) descriptors.push_back(fd);
  // A console whose keys fill the buffer is not read until the door takes
  // some: its sends wait meanwhile.
  if (console_ >= 0 && keys_.size() < kKeysHeld) descriptors.push_back(console_);
  if (!keys_.empty()) descriptors.push_back(keysWaiting_);
}

void ConsoleServer::Serve(const std::vector<int>& ready) {
  if (Contains(ready, console_)) ReadConsole();
  const std::vector<int> greeting = greeting_;
  for (int fd : greeting)
    if (Contains(ready, fd)) Greet(fd);
  if (Contains(ready, listener_)) Accept();
}

void ConsoleServer::Accept() {
  for (;;) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (greeting_.size() >= kGreetingMax) {
      close(greeting_.front());
      greeting_.erase(greeting_.begin());
    }
    greeting_.push_back(fd);
  }
}

void ConsoleServer::Greet(int fd) {
  std::string message;
  const Receipt got = ReceiveConsoleMessage(fd, message);
  if (got == Receipt::Nothing) return;
  greeting_.erase(std::find(greeting_.begin(), greeting_.end(), fd));
  // Every answer follows the console's first message, so that nothing it
  // sent is left unread when the door lets go: a refusal reaches it whole.
  const auto hello = got == Receipt::Message ? HelloVersion(message) : std::nullopt;
  const int version = hello ? *hello : -1;  // -1: no console's greeting
  const long peer = PeerUser(fd);
  if (version >= 0 && peer != static_cast<long>(geteuid()) && peer != 0) {
    const std::string who = geteuid() == 0 ? "root" : UserName(geteuid()) + " and root";
    SendConsoleMessage(fd, TextMessage(ConsoleMessage::Refused, "Only " + who + " may watch node " +
                                                                    std::to_string(node_) + "."));
  } else if (version >= 0 && version != kConsoleProtocolVersion) {
    SendConsoleMessage(
        fd, TextMessage(ConsoleMessage::Refused,
                        "This door speaks version " + std::to_string(kConsoleProtocolVersion) +
                            " of the console's socket, the console version " +
                            std::to_string(version) + "."));
  } else if (version >= 0 && MessageType(message) == ConsoleMessage::Query) {
    SendConsoleMessage(fd, StatusMessage(Status()));
  } else if (version >= 0 && Attached()) {
    SendConsoleMessage(
        fd, TextMessage(ConsoleMessage::Refused,
                        "Node " + std::to_string(node_) + " has a console attached already."));
  } else if (version >= 0) {
    return Attach(fd);
  }
  close(fd);
}

void ConsoleServer::Attach(int fd) {
  if (!SendConsoleMessage(fd, WelcomeMessage(node_))) {
    close(fd);
    return;
  }
  console_ = fd;
  keysWaiting_ = eventfd(1, EFD_CLOEXEC | EFD_NONBLOCK);
  sequence_ = acked_ = askedAt_ = 0;
  SendScreen(true);
  if (attachment) attachment(true);
}

void ConsoleServer::Detach() {
  if (console_ >= 0 && attachment) attachment(false);
  CloseRead(console_);
  CloseFd(keysWaiting_);
  keys_.clear();
}

void ConsoleServer::ReadConsole(std::size_t keysHeld) {
  std::string message;
  for (int reads = 0; console_ >= 0 && reads < kReadsPerServe && keys_.size() < keysHeld; ++reads) {
    const Receipt got = ReceiveConsoleMessage(console_, message);
    if (got == Receipt::Nothing) break;
    if (got == Receipt::Closed) return Detach();
    if (auto key = MessageKey(message)) {
      keys_.push_back(*key);
    } else if (auto ack = MessageAck(message)) {
      // Sequences wrap; an answer is never more than the window behind.
      if (*ack - acked_ <= sequence_ - acked_) acked_ = *ack;
    } else if (ReadShellDone(message, shellRan_, shellReason_)) {
      shellDone_ = true;
    }
  }
  // An answer may have made room for what the console has not been sent.
  SendScreen(false);
}

void ConsoleServer::SendScreen(bool everything) {
  if (console_ < 0) return;
  // A console that is this far behind is sent nothing more until it answers;
  // then it gets whatever changed meanwhile, from the cells.
  if (sequence_ - acked_ >= kWindow) return;
  ScreenHeader header;
  header.sequence = sequence_ + 1;
  header.wantAck = header.sequence - askedAt_ >= kAckEvery;
  const std::string message = ScreenMessage(header, screen_, shown_, everything || resync_);
  if (message.empty()) return;
  if (!SendConsoleMessage(console_, message)) {
    // Full after all: what the console shows is no longer known, so the
    // next message is the whole screen.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) resync_ = true;
    else Detach();
    return;
  }
  resync_ = false;
  sequence_ = header.sequence;
  if (header.wantAck) askedAt_ = sequence_;
}

void ConsoleServer::Send(std::string_view message) {
  if (console_ < 0) return;
  // The bell and tunes are not worth keeping for a console with no room.
  if (!SendConsoleMessage(console_, message) && errno != EAGAIN && errno != EWOULDBLOCK &&
      errno != ENOBUFS)
    Detach();
}

ConsoleStatus ConsoleServer::Status() const {
  ConsoleStatus status;
  status.node = node_;
  if (call)
    if (const auto now = call()) {
      status.name = now->name;
      status.timeLeft = now->timeLeft;
      status.cols = now->cols;
      status.rows = now->rows;
      status.utf8 = now->utf8;
    }
  status.secondsRunning = MonotonicSeconds() - startedAt_;
  status.attached = Attached();
  return status;
}

std::optional<std::string> ConsoleServer::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void ConsoleServer::Bell() { Send(SignalMessage(ConsoleMessage::Bell)); }

void ConsoleServer::Tune(std::string_view music) { Send(TextMessage(ConsoleMessage::Tune, music)); }

// While the console's shell runs, the door answers its socket (listings are
// answered and further consoles refused, as ever) and wakes for a stop
// signal and, now and then, for the call's rules.
void ConsoleServer::WaitForConsole(int timeoutMs) {
  std::vector<int> descriptors;
  if (listener_ >= 0) descriptors.push_back(listener_);
  for (int fd : greeting_) descriptors.push_back(fd);
  descriptors.push_back(console_);
  std::vector<pollfd> fds;
  for (int fd : descriptors) fds.push_back(pollfd{fd, POLLIN, 0});
  if (StopDescriptor() >= 0) fds.push_back(pollfd{StopDescriptor(), POLLIN, 0});
  if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return;
  std::vector<int> ready;
  for (const pollfd& p : fds)
    if (p.revents != 0 && p.fd != StopDescriptor()) ready.push_back(p.fd);
  if (Contains(ready, console_)) {
    ReadConsole(kKeysHeldMost);
    ready.erase(std::find(ready.begin(), ready.end(), console_));
  }
  Serve(ready);
}

bool ConsoleServer::RunShell(std::string& error, const std::function<void()>& keepCall) {
  SendScreen(false);
  shellDone_ = false;
  // A console with no room for the request would never answer it.
  if (!SendConsoleMessage(console_, SignalMessage(ConsoleMessage::Shell))) {
    error = "The console's shell could not be started: its socket is full.";
    return false;
  }
  while (console_ >= 0 && !shellDone_) {
    if (keepCall) keepCall();
    WaitForConsole(kShellCheckMs);
  }
  // A console that went away during its shell took the shell with it; the
  // door goes on as after any shell.
  if (!shellDone_ || shellRan_) return true;
  error = shellReason_.empty() ? "The shell could not be started." : shellReason_;
  return false;
}

void ConsoleServer::DoorEnded(int code) {
  if (console_ >= 0) {
    acked_ = sequence_;  // the last screen goes whatever the console has answered
    SendScreen(false);
    Send(EndedMessage(code));
  }
  Close();
}

std::string SharedKeyboard::ReadKey() {
  std::string key = own_.ReadKey();
  if (!key.empty()) {
    lastFromConsole_ = false;
    return key;
  }
  if (auto remote = consoles_.TakeKey()) {
    lastFromConsole_ = true;
    return *remote;
  }
  return {};
}

}  // namespace doorkit
