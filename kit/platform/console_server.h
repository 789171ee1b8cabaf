#pragma once
// The door's end of the sysop console's socket: any terminal of the door's
// own user (or root) can watch the call with ws41-console and steer it with
// the sysop's keys. The server is one of the time slice's wake sources; with
// no console attached it only listens, so a waiting door is woken by nothing
// new and sends nothing. An attached console gets the cells that changed at
// each wait, never more than it has room for: a console that falls behind is
// sent the changes from the cells once it has caught up, and the caller is
// never kept waiting for it.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/codecs/console_protocol.h"
#include "kit/codecs/pc_screen.h"
#include "kit/platform/devices.h"
#include "kit/platform/linux_devices.h"

namespace doorkit {

// Who is on the node, as the door knows it when a console asks.
struct ConsoleCall {
  int node = 0;
  std::string name;  // code page 437
  int timeLeft = 0;
  int cols = 0;       ///< the caller's terminal's columns; 0 when not known
  int rows = 0;       ///< its rows; 0 when not known
  bool utf8 = false;  ///< the call speaks UTF-8 to the caller
};

class ConsoleServer : public WaitSource {
 public:
  // Screen messages in flight before the door waits for the console to
  // answer, and how often it asks for an answer.
  static constexpr std::uint32_t kWindow = 16;
  static constexpr std::uint32_t kAckEvery = 4;
  // Keys read from the console ahead of the door, as a PC's keyboard buffer
  // holds 15: past them the door reads no more from the socket, so the
  // console waits to send the rest and none is lost.
  static constexpr std::size_t kKeysHeld = 15;
  // While the console's shell runs, keys sent before it are read past that
  // to reach the shell's end; a console that goes on sending loses the rest.
  static constexpr std::size_t kKeysHeldMost = 4096;
  // How often the call's rules are looked at while the console's shell runs
  // (a stop signal wakes the wait at once).
  static constexpr int kShellCheckMs = 100;

  // door names the socket ("ws41" gives ws41-node1.sock in the working
  // directory).
  ConsoleServer(const PcScreen& screen, std::string door);
  ~ConsoleServer() override;
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // Asked at each wait until it gives a call; then the node's socket is
  // made. Empty while the run has no caller.
  std::function<std::optional<ConsoleCall>()> call;
  // Told once why the node has no console socket.
  std::function<void(const std::string&)> unavailable;
  // Told when a console attaches (true) or goes (false).
  std::function<void(bool)> attachment;

  bool Listening() const { return listener_ >= 0; }
  bool Attached() const { return console_ >= 0; }

  void BeforeWait() override;
  void AddDescriptors(std::vector<int>& descriptors) override;
  void Serve(const std::vector<int>& ready) override;

  // The next key the console's sysop pressed, as a PC key.
  std::optional<std::string> TakeKey();
  void Bell();
  void Tune(std::string_view music);
  // Has the console run the sysop's shell in its own terminal and waits
  // until it is left; false, with the reason, when it could not start.
  // keepCall runs at each turn of the wait: the call's rules, which may end
  // the call (by throwing) while the shell goes on in the console.
  bool RunShell(std::string& error, const std::function<void()>& keepCall);
  // The door has ended: the console gets the last screen and the exit code,
  // and the socket is gone.
  void DoorEnded(int code);

 private:
  bool Listen(int node, std::string& why);
  void Close();
  void Accept();
  void Greet(int fd);
  void Attach(int fd);
  void Detach();
  void ReadConsole(std::size_t keysHeld = kKeysHeld);
  void SendScreen(bool everything);
  void Send(std::string_view message);
  ConsoleStatus Status() const;
  void WaitForConsole(int timeoutMs);

  const PcScreen& screen_;
  std::string door_;
  std::string path_;  // the socket's name, once this door has made it
  int node_ = 0;
  bool tried_ = false;
  long startedAt_ = 0;  // monotonic seconds
  int listener_ = -1;
  std::vector<int> greeting_;  // connected, not yet said what they want
  int console_ = -1;
  int keysWaiting_ = -1;  // always readable; in the wait while keys are held
  std::deque<std::string> keys_;
  PcScreen shown_;  // the screen as the console has been sent it
  bool resync_ = false;
  std::uint32_t sequence_ = 0, acked_ = 0, askedAt_ = 0;
  bool shellDone_ = false, shellRan_ = false;
  std::string shellReason_;
};

// The door's keyboard: the keys of its own terminal first, then those of an
// attached console. Both are the sysop's, local keys; the caller's bytes
// never come this way.
class SharedKeyboard : public Keyboard {
 public:
  SharedKeyboard(Keyboard& own, ConsoleServer& consoles) : own_(own), consoles_(consoles) {}
  std::string ReadKey() override;
  // Whether the last key came from the console (its F8 runs the shell there).
  bool LastFromConsole() const override { return lastFromConsole_; }
  bool HasTerminal() const override { return own_.HasTerminal(); }

 private:
  Keyboard& own_;
  ConsoleServer& consoles_;
  bool lastFromConsole_ = false;
};

// The bell and the tunes reach the attached console too.
class SharedSpeaker : public Speaker {
 public:
  SharedSpeaker(Speaker& own, ConsoleServer& consoles) : own_(own), consoles_(consoles) {}
  void Tone(int frequencyHz, int durationMs) override {
    own_.Tone(frequencyHz, durationMs);
    consoles_.Bell();
  }
  void PlayTune(std::string_view music) override {
    own_.PlayTune(music);
    consoles_.Tune(music);
  }

 private:
  Speaker& own_;
  ConsoleServer& consoles_;
};

// F8 runs the shell where it was pressed: at the door's own terminal, or in
// the terminal of the console that sent it.
class SharedShell : public Shell {
 public:
  SharedShell(Shell& own, ConsoleServer& consoles, const SharedKeyboard& keys)
      : own_(own), consoles_(consoles), keys_(keys) {}
  bool Run(std::string& error) override {
    if (keys_.LastFromConsole() && consoles_.Attached())
      return consoles_.RunShell(error, whileElsewhere);
    return own_.Run(error);
  }

 private:
  Shell& own_;
  ConsoleServer& consoles_;
  const SharedKeyboard& keys_;
};

}  // namespace doorkit
