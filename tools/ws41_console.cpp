// ws41-console: the sysop's console for any node's call, from any terminal.
//   ws41-console          lists the nodes in use in the door's directory
//   ws41-console -N<n>    shows node n's screen in this terminal and takes the
//                         sysop's keys there; Ctrl+] leaves the call running
// The door's directory is -C <dir>, else WS41_DOOR_DIR, else this one. Run
// as the door's user or root.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/codecs/console_protocol.h"
#include "kit/codecs/cp437.h"
#include "kit/platform/console_socket.h"
#include "kit/platform/linux_console.h"
#include "kit/platform/linux_devices.h"
#include "kit/platform/tune_player.h"
#include "ws41/version.h"

namespace {

using namespace doorkit;

constexpr const char* kDoor = "ws41";
constexpr char kDetachKey = 0x1d;  // Ctrl+]
constexpr int kAnswerMs = 2000;    // how long a door may take to answer an attach
// How long the listing waits for all the doors together: a live door
// answers at its next wait, within milliseconds.
constexpr int kListingMs = 300;

// The door's directory as given ("" for the working directory).
std::string doorDir;

const char* DoorDir() { return doorDir.empty() ? "." : doorDir.c_str(); }

std::string SocketPath(int node) {
  const std::string name = ConsoleSocketName(kDoor, node);
  return doorDir.empty() ? name : doorDir + "/" + name;
}
const std::string kF8Key("\0\x42", 2);
// Messages for the door that wait for room in the socket before the
// terminal's keys are read on.
constexpr std::size_t kOutgoingMost = 1024;

// Row 25 as the door draws it names the sysop's keys from column 32; the
// console's own line names the detach key too, in the same colours.
constexpr int kKeysColumn = 32;
constexpr std::string_view kDoorKeys = "[F7-Exit]";
constexpr std::string_view kConsoleKeys = " [F7-Exit] [F8-Dos] [F9-Hangup] [F10-Chat] ^]-Detach";

int Fail(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  return 1;
}

std::string Utf8(std::string_view cp437) {
  std::string out;
  for (unsigned char b : cp437) AppendCp437AsUtf8(out, b);
  return out;
}

// The next message, waiting up to ms; Closed on the end of the connection
// and Nothing on the timeout.
Receipt Await(int fd, std::string& message, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return Receipt::Nothing;
  const Receipt got = ReceiveConsoleMessage(fd, message);
  return got == Receipt::Nothing ? Receipt::Closed : got;
}

// Whether the process listening at the other end is a door this user may
// trust: root's, this user's own, or that of the owner of the door's
// directory. Anybody else who may write the directory can bind a node's
// name; such a socket is no door to show, to send keys to or to run a shell
// for, whoever runs the console (root too).
bool TrustedDoor(int fd) {
  const long door = PeerUser(fd);
  struct stat dir {};
  const bool ownsDirectory = stat(DoorDir(), &dir) == 0 && door == static_cast<long>(dir.st_uid);
  return door >= 0 && (door == 0 || door == static_cast<long>(getuid()) || ownsDirectory);
}

std::string NotADoor(const std::string& path, int fd) {
  const long user = PeerUser(fd);
  return path + " is not a door's (its listener is " +
         (user < 0 ? std::string("unknown") : "user " + std::to_string(user)) + "); left alone.";
}

// A node's socket that nobody listens on was left by a door that was killed.
std::string ConnectFailure(int node, const std::string& path, int failure) {
  if (failure == ENOENT || failure == ECONNREFUSED)
    return "Node " + std::to_string(node) + " is not in use.";
  if (failure == EAGAIN)
    return "Node " + std::to_string(node) + " is busy: its door takes no connection now.";
  return path + ": " + std::strerror(failure);
}

// --- The listing ----------------------------------------------------------------

std::vector<int> NodesWithSockets() {
  std::vector<int> nodes;
  if (DIR* dir = opendir(DoorDir())) {
    while (const dirent* entry = readdir(dir))
      if (auto node = ConsoleSocketNode(kDoor, entry->d_name)) nodes.push_back(*node);
    closedir(dir);
  }
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::string Clock(long seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

// One node of the listing: its socket asked, its row once known.
struct Asked {
  int node;
  int fd = -1;
  std::string lead;
  std::optional<std::string> row;  // the whole row, or the reason in brackets
  bool done = false;
};

std::string Bracketed(const Asked& a, const std::string& why) { return a.lead + "(" + why + ")"; }

// Connects and asks; done at once when the door is gone, refuses, or is no
// door's (then named in notes, with no row).
Asked Ask(int node, std::vector<std::string>& notes) {
  Asked a;
  a.node = node;
  char lead[16];
  std::snprintf(lead, sizeof lead, "%4d  ", node);
  a.lead = lead;
  const std::string path = SocketPath(node);
  a.fd = ConnectConsoleSocket(path);
  a.done = true;
  if (a.fd < 0) {
    if (errno != ENOENT && errno != ECONNREFUSED) a.row = Bracketed(a, std::strerror(errno));
    return a;
  }
  if (!TrustedDoor(a.fd)) {
    notes.push_back(NotADoor(path, a.fd));
    return a;
  }
  if (!SendConsoleMessage(a.fd, HelloMessage(ConsoleMessage::Query)))
    a.row = Bracketed(a, "no answer");
  a.done = a.row.has_value();
  return a;
}

std::string StatusRow(const Asked& a, const ConsoleStatus& status) {
  std::string name = Utf8(status.name.substr(0, 30));
  name.append(30 - std::min<std::size_t>(30, status.name.size()), ' ');
  char size[32] = "-";
  if (status.cols > 0 && status.rows > 0)
    std::snprintf(size, sizeof size, "%dx%d", status.cols, status.rows);
  char rest[96];
  std::snprintf(rest, sizeof rest, "  %5d min  %9s  %-9s  %-5s  %s", status.timeLeft,
                Clock(status.secondsRunning).c_str(), size, status.utf8 ? "UTF-8" : "CP437",
                status.attached ? "attached" : "none");
  return a.lead + name + rest;
}

// The door's answer, read once its socket is readable.
void TakeAnswer(Asked& a) {
  std::string message;
  const Receipt got = ReceiveConsoleMessage(a.fd, message);
  if (got == Receipt::Nothing) return;
  std::optional<ConsoleStatus> status;
  if (got == Receipt::Message) status = ReadStatus(message);
  a.row = status ? StatusRow(a, *status) : Bracketed(a, "no answer");
  a.done = true;
}

// Every node is asked at once and the answers are awaited together, so
// doors that stay silent cost the listing one short wait between them.
int List() {
  std::vector<Asked> asked;
  std::vector<std::string> rows, notes;
  for (int node : NodesWithSockets()) asked.push_back(Ask(node, notes));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kListingMs);
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Asked*> waiting;
    for (Asked& a : asked)
      if (!a.done) {
        fds.push_back({a.fd, POLLIN, 0});
        waiting.push_back(&a);
      }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (fds.empty() || left.count() <= 0) break;
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents != 0) TakeAnswer(*waiting[i]);
  }
  for (Asked& a : asked) {
    if (!a.done) a.row = Bracketed(a, "busy: the door does not answer");
    if (a.fd >= 0) close(a.fd);
    if (a.row) rows.push_back(*a.row);
  }
  if (rows.empty() && doorDir.empty()) {
    std::printf("No node is in use here.\n");
  } else if (rows.empty()) {
    std::printf("No node is in use in %s.\n", doorDir.c_str());
  } else {
    std::printf(
        "Node  Caller                          Time left    Running  Size       Chars  Console\n");
    for (const auto& row : rows) std::printf("%s\n", row.c_str());
  }
  std::fflush(stdout);
  for (const auto& note : notes) std::fprintf(stderr, "%s\n", note.c_str());
  return 0;
}

// --- Watching a call --------------------------------------------------------------

// The door's screen as this console shows it: its own line on row 25.
void NameTheDetachKey(PcScreen& screen) {
  for (std::size_t i = 0; i < kDoorKeys.size(); ++i)
    if (CellChar(screen.At(25, kKeysColumn + static_cast<int>(i))) !=
        static_cast<unsigned char>(kDoorKeys[i]))
      return;
  const std::uint8_t attr = CellAttr(screen.At(25, kKeysColumn));
  int col = kScreenCols - static_cast<int>(kConsoleKeys.size()) + 1;
  for (unsigned char ch : kConsoleKeys) screen.Put(25, col++, ch, attr);
}

class Watch {
 public:
  Watch(int node, int door, std::unique_ptr<SysopConsole> console, int signals)
      : node_(node),
        door_(door),
        signals_(signals),
        console_(std::move(console)),
        keyboard_(*console_),
        tunes_(TunePlayer::ForConsole(console_->OutputDescriptor())) {}
  ~Watch() { close(door_); }

  int Run() {
    for (;;) {
      Draw();
      // While the door holds keys back, the terminal's keys wait where they
      // are (the terminal's own buffer) once enough wait here.
      const short doorEvents = outgoing_.empty() ? POLLIN : POLLIN | POLLOUT;
      std::vector<pollfd> fds{{door_, doorEvents, 0}, {signals_, POLLIN, 0}};
      if (console_->InputDescriptor() >= 0 && outgoing_.size() < kOutgoingMost)
        fds.push_back({console_->InputDescriptor(), POLLIN, 0});
      std::vector<int> tuneFds;
      if (tunes_) tunes_->AddDescriptors(tuneFds);
      for (int fd : tuneFds) fds.push_back({fd, POLLIN, 0});
      const int keyDue = keyboard_.MillisUntilKey();
      if (poll(fds.data(), fds.size(), keyDue) < 0 && errno != EINTR)
        return End("The console failed: " + std::string(std::strerror(errno)) + ".");
      std::vector<int> ready;
      for (const pollfd& p : fds)
        if (p.revents != 0) ready.push_back(p.fd);
      if (tunes_) tunes_->Serve(ready);
      const std::string detached =
          "Detached from node " + std::to_string(node_) + "; the call goes on.";
      if (std::find(ready.begin(), ready.end(), signals_) != ready.end() && !TakeSignals())
        return End(detached);
      if (auto end = ReadDoor()) return End(*end);
      if (!SendKeys()) return End(detached);
      if (!SendWaiting()) return End("The door on node " + std::to_string(node_) + " has gone.");
      if (console_->InputDescriptor() < 0) return End({});  // the terminal is gone
    }
  }

 private:
  void Draw() {
    if (!dirty_) return;
    PcScreen shown = screen_;
    NameTheDetachKey(shown);
    console_->Draw(shown);
    dirty_ = false;
    if (ackDue_) Queue(AckMessage(*ackDue_));
    ackDue_.reset();
  }

  // Everything for the door goes out in order, each message once the socket
  // has room: a door that holds keys back makes the console wait, and no key
  // is dropped.
  void Queue(std::string message) {
    outgoing_.push_back(std::move(message));
    SendWaiting();
  }

  // False when the door is gone.
  bool SendWaiting() {
    while (!outgoing_.empty()) {
      if (!SendConsoleMessage(door_, outgoing_.front()))
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS;
      outgoing_.pop_front();
    }
    return true;
  }

  // False when a signal asks the console to go.
  bool TakeSignals() {
    signalfd_siginfo info{};
    while (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      if (info.ssi_signo != SIGWINCH) return false;
    dirty_ = true;  // the next draw measures the terminal again
    return true;
  }

  // Everything the door has sent; the line to end with once it has ended.
  std::optional<std::string> ReadDoor() {
    std::string message;
    for (;;) {
      const Receipt got = ReceiveConsoleMessage(door_, message);
      if (got == Receipt::Nothing) return std::nullopt;
      if (got == Receipt::Closed) return "The door on node " + std::to_string(node_) + " has gone.";
      switch (MessageType(message).value_or(ConsoleMessage::Attach)) {
        case ConsoleMessage::Screen:
          if (auto header = ApplyScreen(message, screen_)) {
            dirty_ = true;
            if (header->wantAck) ackDue_ = header->sequence;
          }
          break;
        case ConsoleMessage::Bell: console_->Bell(); break;
        case ConsoleMessage::Tune:
          if (tunes_) tunes_->Play(MessageText(message).value_or(""));
          break;
        case ConsoleMessage::Shell: RunShell(); break;
        case ConsoleMessage::Ended:
          return "The door on node " + std::to_string(node_) + " has ended.";
        default: break;
      }
    }
  }

  // The sysop's F8: the shell runs here, in this terminal, while the door
  // shows the caller the wait. Only an F8 pressed here runs it: a door that
  // asks unbidden is answered that no shell ran.
  void RunShell() {
    Draw();
    if (shellsAsked_ == 0) {
      Queue(ShellDoneMessage(false, "No F8 was pressed at this console."));
      return;
    }
    --shellsAsked_;
    std::string error;
    CommandShell shell(console_.get());
    const bool ran = shell.Run(error);
    Queue(ShellDoneMessage(ran, error));
    dirty_ = true;
  }

  // False on the detach key.
  bool SendKeys() {
    while (outgoing_.size() < kOutgoingMost) {
      const std::string key = keyboard_.ReadKey();
      if (key.empty()) break;
      if (key.size() == 1 && key[0] == kDetachKey) return false;
      if (key == kF8Key) ++shellsAsked_;
      Queue(KeyMessage(key));
    }
    return true;
  }

  // The last screen stays in view, the terminal is put back, and the line
  // follows below it.
  int End(const std::string& line) {
    Draw();
    console_->Close();
    if (!line.empty()) std::printf("%s\n", line.c_str());
    return 0;
  }

  int node_, door_, signals_;
  std::unique_ptr<SysopConsole> console_;
  ConsoleKeyboard keyboard_;
  std::unique_ptr<TunePlayer> tunes_;
  PcScreen screen_;
  bool dirty_ = true;
  std::optional<std::uint32_t> ackDue_;
  std::deque<std::string> outgoing_;
  int shellsAsked_ = 0;  // F8s pressed here that the door has not answered
};

int Attach(int node) {
  const std::string path = SocketPath(node);
  const int fd = ConnectConsoleSocket(path);
  if (fd < 0) return Fail(ConnectFailure(node, path, errno));
  std::string why, message;
  if (!TrustedDoor(fd)) {
    const std::string line = NotADoor(path, fd);
    close(fd);
    return Fail(line);
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    close(fd);
    return Fail("ws41-console: standard input and output must be a terminal to watch a call.");
  }
  SendConsoleMessage(fd, HelloMessage(ConsoleMessage::Attach));
  const Receipt got = Await(fd, message, kAnswerMs);
  if (got != Receipt::Message || !WelcomeNode(message)) {
    close(fd);
    if (auto reason = MessageText(message); got == Receipt::Message && reason) return Fail(*reason);
    if (got == Receipt::Nothing)
      return Fail("Node " + std::to_string(node) + " is busy: its door does not answer.");
    return Fail("Node " + std::to_string(node) + " is not in use.");
  }

  // A hang-up or terminate leaves the call as it is; the window's size is
  // measured again when it changes.
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  const int signals = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);
  auto console = SysopConsole::Open(STDIN_FILENO, STDOUT_FILENO, why);
  if (!console) {
    close(fd);
    return Fail("ws41-console: " + why);
  }
  return Watch(node, fd, std::move(console), signals).Run();
}

std::optional<int> NodeArgument(std::string_view word) {
  if (word.size() < 3 || word[0] != '-' || (word[1] != 'N' && word[1] != 'n')) return std::nullopt;
  word.remove_prefix(2);
  int node = 0;
  for (char ch : word) {
    if (ch < '0' || ch > '9' || node > 32767) return std::nullopt;
    node = node * 10 + (ch - '0');
  }
  if (node > 32767) return std::nullopt;
  return node;
}

constexpr const char* kUsage =
    "Usage: ws41-console [-C DIR] [-N<node>]\n"
    "Without -N: the nodes in use (node, caller, time left, how long the door has\n"
    "run, whether a console is attached).\n"
    "\n"
    "  -C DIR      the door's directory, where its nodes' sockets are (else\n"
    "              WS41_DOOR_DIR, else the working directory)\n"
    "  -N<n>       attach to node n: its screen and status line, live; the sysop's\n"
    "              keys (F7 end, F8 shell here, F9 hang up, F10 chat, Ctrl+PgUp/PgDn\n"
    "              time, Ctrl+Right/Left level); Ctrl+] detaches, the call goes on\n"
    "  --help      this text (also -h and -?)\n"
    "  --version   the program's name and version\n"
    "\n"
    "Exit status: 0 listed, or the door ended or the console detached; 1 no such\n"
    "node, or it is busy or has a console; 2 wrong usage.\n";

}  // namespace

int Usage(const std::string& problem) {
  std::fprintf(stderr, "ws41-console: %s\nTry 'ws41-console --help' for the usage.\n",
               problem.c_str());
  return 2;
}

int main(int argc, char** argv) {
  std::vector<std::string_view> words(argv + 1, argv + argc);
  if (words.size() == 1) {
    const std::string_view word = words[0];
    if (word == "--help" || word == "-h" || word == "-?") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (word == "--version") {
      std::printf("ws41-console %s\n", std::string(ws41::kVersion).c_str());
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
  }
  if (const char* named = std::getenv("WS41_DOOR_DIR"); named != nullptr) doorDir = named;
  std::optional<int> node;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "-C" || word == "-c") {
      if (++i == words.size()) return Usage("-C needs the door's directory");
      doorDir = words[i];
    } else if (auto n = NodeArgument(word); n && !node) {
      node = n;
    } else if (word.starts_with("--")) {
      return Usage("unknown option '" + std::string(word) + "'");
    } else {
      return Usage("wrong usage");
    }
  }
  while (doorDir.size() > 1 && doorDir.back() == '/') doorDir.pop_back();
  return node ? Attach(*node) : List();
}
