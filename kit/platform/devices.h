#pragma once
// The machine behind small interfaces: each device the door talks to has one
// real implementation (linux_*.h) and one fake (fakes.h) for unit tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace doorkit {

/// DOS time of day.
struct TimeOfDay {
  /// The time as DOS gives it: 0-23, 0-59, 0-59, 0-99.
  ///@{
  std::int16_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  ///@}
};

/// The PC's clock, the kit's only source of the time: the call's minute
/// tick, the idle limit and every timed wait read it, so a test's clock
/// (FakeClock) moves the whole call.
class Clock {
 public:
  virtual ~Clock() = default;
  /// The local time of day now.
  virtual TimeOfDay Now() = 0;
};

/// The BIOS keyboard: a read that never waits. Empty when no key is pressed,
/// one byte for an ordinary key, byte 0 and the scan code for an extended key.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  /// The next key, or empty when none is pressed; never waits.
  virtual std::string ReadKey() = 0;
  /// Whether ReadKey has a key now; the key stays for ReadKey. A keyboard
  /// that cannot tell says no.
  virtual bool KeyWaiting() { return false; }
  /// Where the last key read came from, for the call log: the door's own
  /// terminal unless a sysop console gave it.
  virtual bool LastFromConsole() const { return false; }
  /// Whether a sysop's terminal stands behind the keyboard: a local call
  /// needs one to run on.
  virtual bool HasTerminal() const { return true; }
};

/// The trace of one call, for the report of a bad one: every byte in and
/// out, each wait and what ended it, the drop file as read and as written
/// back, each with its time. A null Trace* is a trace that is off: nothing
/// is formatted or written then.
class Trace {
 public:
  virtual ~Trace() = default;
  /// Records what ("in", "out", or a note) with bytes, when given, after it
  /// escaped. Never fails the call: a trace that cannot be written stops.
  virtual void Record(std::string_view what, std::string_view bytes = {}) = 0;
};

/// Where the call log's lines go (a file, syslog).
class LogSink {
 public:
  virtual ~LogSink() = default;
  /// Writes line stamped with the date and time, never waiting; false, with
  /// the reason in error, when the line could not be written.
  virtual bool Write(std::string_view line, std::string& error) = 0;
};

/// What a connection tells of the caller's terminal by itself: a telnet
/// client's answers, or a pty's size. Empty and 0 where it tells nothing.
struct CallerTerminal {
  std::string type;  ///< the terminal type a telnet client named
  int cols = 0;      ///< its window's columns
  int rows = 0;      ///< its window's rows
  /// A telnet client's answer to the character-set offer.
  enum class Charset : std::uint8_t { NotSaid, Utf8, Other };
  Charset charset = Charset::NotSaid;  ///< what the client said
};

/// The serial port kit: the caller's open connection.
///
/// What SendString is given may wait in the port and leave with what follows
/// it, in one write, when the door next waits (the time slice calls Flush),
/// once a few kB wait, or at Close; the bytes and their order are never
/// changed. A line that takes nothing (the caller's XOFF, a caller who does
/// not read) keeps them waiting without keeping the door: the output pump
/// waits for the line past a few kB, and keeps the call's rules meanwhile.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual void Close() = 0;       ///< device back as found
  virtual void FlushInput() = 0;  ///< drop every unread byte
  /// Whether the caller has sent a byte that ReadByte would give now.
  virtual bool BytesWaiting() = 0;
  virtual std::uint8_t ReadByte() = 0;  ///< 0 when none waits
  /// Sends bytes to the caller as they are (they may wait for the next flush,
  /// see the class); a lost line drops them.
  virtual void SendString(std::string_view bytes) = 0;
  /// SendString of one byte.
  void SendByte(std::uint8_t b) {
    SendString(std::string_view(reinterpret_cast<const char*>(&b), 1));
  }
  /// Whether the caller is gone: carrier dropped, the stream ended or broke.
  virtual bool CarrierLost() = 0;
  /// Whether the line has ended, even with keys the caller sent before its
  /// end still unread (CarrierLost waits for those to be read first). Asked
  /// where no key can be read meanwhile, as while a console's shell runs.
  virtual bool LineEnded() { return CarrierLost(); }
  virtual void CarrierWatch(bool on) = 0;  ///< on: sending gives up without carrier
  /// Raises or drops the line's DTR; dropping it hangs a modem up.
  virtual void SetDtr(bool raised) = 0;
  /// Hands the line what it takes now, without waiting.
  virtual void Flush() {}
  /// Bytes given to SendString that the line has not taken yet.
  virtual std::size_t PendingOutput() const { return 0; }
  /// What the connection tells of the caller's terminal by itself.
  virtual CallerTerminal Terminal() const { return {}; }

  /// For the platform's wait. A descriptor that becomes readable when input
  /// (or a hang-up) arrives; -1 when there is none.
  virtual int WaitDescriptor() const { return -1; }
  /// While output waits: the descriptor whose readiness lets more of it
  /// leave, to be watched for writing (the line has room) or for reading (the
  /// caller's XON comes in as input). fd -1 when nothing waits.
  struct OutputWait {
    int fd = -1;        ///< the descriptor, -1 when nothing waits
    bool write = true;  ///< watched for writing; false: for reading
  };
  /// What the wait watches while output waits (see OutputWait).
  virtual OutputWait OutputReady() const { return {}; }
  /// Milliseconds until the line must be looked at though no descriptor woke
  /// the wait (a modem's carrier on a line that ignores it); -1: never.
  virtual int MillisUntilCheck() const { return -1; }
};

/// What SerialOpen is asked for, with the command line's say on the kind of
/// connection.
struct ConnectionRequest {
  std::int16_t port = 0;  ///< COM number of the drop file or -P
  std::int16_t irq = 0;   ///< the drop file's IRQ, kept for the door; Linux needs none
  bool fossil = false;    ///< a FOSSIL driver asked for; a Linux port is always direct

  int handshake = 3;    ///< 1 XON/XOFF, 2 CTS/RTS, 3 both
  bool stdio = false;   ///< the caller is on standard input and output
  int descriptor = -1;  ///< -H: an inherited descriptor
  bool telnet = false;  ///< the stream speaks telnet
  /// The door offers its telnet options itself: asked for by TELNET. A line
  /// a BBS already negotiated (a DOOR32.SYS socket of comm type 2) is only
  /// decoded and escaped, so it gets no stray bytes.
  bool telnetOffers = true;
  Trace* trace = nullptr;  ///< the call's trace, when one is kept
  /// CONNECT: a port the BBS listens on for the door (0: none), on this host.
  int connectPort = 0;
  std::string connectHost = "127.0.0.1";  ///< CONNECT's host: a name or a numeric address
};

/// Whether the caller comes on a stream (standard input, an inherited
/// descriptor, a socket to the BBS) rather than on the port a number names.
inline bool IsStream(const ConnectionRequest& request) {
  return request.stdio || request.descriptor >= 0 || request.connectPort > 0;
}

/// What a descriptor the door inherited is, as far as carrying a caller goes.
enum class HandleKind { Closed, Socket, Terminal, Other };

/// The caller's connections: what start-up opens for the call.
class Connections {
 public:
  virtual ~Connections() = default;
  /// Opens the caller's connection; on failure returns null and sets error to
  /// a one-line reason that names the device.
  virtual std::unique_ptr<SerialPort> Open(const ConnectionRequest& request,
                                           std::string& error) = 0;
  /// What descriptor fd is in the door's process: a drop file that names the
  /// caller's handle is believed only when it is a live socket or terminal.
  virtual HandleKind Probe(int fd) = 0;
};

/// The PC speaker.
class Speaker {
 public:
  virtual ~Speaker() = default;
  /// Sounds frequencyHz for durationMs; 0 Hz is a rest.
  virtual void Tone(int frequencyHz, int durationMs) = 0;
  virtual void PlayTune(std::string_view music) = 0;  ///< music macro language
};

/// What ends a release of the time slice before its deadline, besides a stop
/// signal, the line taking output that waits for it, and the platform's other
/// wake sources. A wait that will not take a key must not wake for one: the
/// key would stay at hand and end every release at once.
struct WakeOn {
  bool keys = true;    ///< a key on the local keyboard
  bool caller = true;  ///< a byte or the hang-up from the caller
};
/// A release ends on a key or the caller (kWakeOnInput), on the caller only,
/// on a key only, or only on what ends every release (kWakeOnNothing).
///@{
inline constexpr WakeOn kWakeOnInput{true, true};
inline constexpr WakeOn kWakeOnCaller{false, true};
inline constexpr WakeOn kWakeOnKeys{true, false};
inline constexpr WakeOn kWakeOnNothing{false, false};
///@}

/// The multitasker's time-slice release. The real one sends the caller what
/// the door has written, draws the local screen on the sysop's terminal, and
/// sleeps in one poll() until something is due: what wake asks for, a stop
/// signal, the line taking output, another wake source, or dueMs.
class TimeSlice {
 public:
  static constexpr int kUntilDue = -1;  ///< no deadline of the caller's own
  virtual ~TimeSlice() = default;
  /// Returns at once when what wake asks for is already at hand.
  virtual void Release(int dueMs = kUntilDue, WakeOn wake = kWakeOnInput) = 0;

  /// The longest GetKey gives the time slice up for, in milliseconds; the
  /// default, kUntilDue, sleeps until something is due. A door that does work
  /// of its own between calls of GetKey (an animation, a game's clock) sets a
  /// shorter slice, or 0: GetKey then returns at once, still keeping the
  /// call's rules and sending what waits. The kit's timed waits and the wait
  /// for a slow line are not shortened by it.
  void SetLength(int ms) { length_ = ms < 0 ? kUntilDue : ms; }
  /// The slice's length as SetLength left it; kUntilDue by default.
  int Length() const { return length_; }

  /// A descriptor of the door's own that also ends a release once readable
  /// (-1: none): the end of a wait for a lock, say, while GetKey keeps the
  /// call's rules.
  void SetWakeDescriptor(int fd) { wakeFd_ = fd; }
  /// The descriptor SetWakeDescriptor left; -1 by default.
  int WakeDescriptor() const { return wakeFd_; }

 private:
  int length_ = kUntilDue;
  int wakeFd_ = -1;
};

/// The command interpreter for the sysop's shell. Returns false when it could
/// not be started, with a one-line reason.
class Shell {
 public:
  virtual ~Shell() = default;
  /// Runs the sysop's shell until it exits; false, with the reason in error,
  /// when it could not be started.
  virtual bool Run(std::string& error) = 0;

  /// Called again and again while a shell that runs in another terminal (a
  /// sysop console's) is waited for: the call's rules go on meanwhile, and
  /// may end the call by throwing; the shell goes on where it runs.
  std::function<void()> whileElsewhere;
};

}  // namespace doorkit
