#pragma once
// The machine behind small interfaces: each device the door talks to has one
// real implementation (linux_*.h) and one fake (fakes.h) for unit tests.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace doorkit {

// DOS time of day.
struct TimeOfDay {
  std::int16_t hours = 0, minutes = 0, seconds = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay Now() = 0;
};

// The BIOS keyboard: a read that never waits. Empty when no key is pressed,
// one byte for an ordinary key, byte 0 and the scan code for an extended key.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual std::string ReadKey() = 0;
};

// The serial port kit: the caller's open connection.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  virtual void Close() = 0;                       // device back as found
  virtual void FlushInput() = 0;                  // drop every unread byte
  virtual bool BytesWaiting() = 0;
  virtual std::uint8_t ReadByte() = 0;            // 0 when none waits
  virtual void SendString(std::string_view bytes) = 0;  // one write where it can
  void SendByte(std::uint8_t b) { SendString(std::string_view(reinterpret_cast<const char*>(&b), 1)); }
  virtual bool CarrierLost() = 0;
  virtual void CarrierWatch(bool on) = 0;         // on: sending gives up without carrier
  virtual void SetDtr(bool raised) = 0;
  // A descriptor that becomes readable when input (or a hang-up) arrives,
  // for the platform's wait; -1 when there is none.
  virtual int WaitDescriptor() const { return -1; }
};

// What SerialOpen is asked for, with the command line's say on the kind of
// connection.
struct ConnectionRequest {
  std::int16_t port = 0;        // COM number of the drop file or -P
  std::int16_t irq = 0;
  bool fossil = false;
  int handshake = 3;            // 1 XON/XOFF, 2 CTS/RTS, 3 both
  bool stdio = false;           // the caller is on standard input and output
  int descriptor = -1;          // -H: an inherited descriptor
  bool telnet = false;          // the stream speaks telnet
  // CONNECT: a port the BBS listens on for the door (0: none), on this host.
  int connectPort = 0;
  std::string connectHost = "127.0.0.1";
};

// Whether the caller comes on a stream (standard input, an inherited
// descriptor, a socket to the BBS) rather than on the port a number names.
inline bool IsStream(const ConnectionRequest& request) {
  return request.stdio || request.descriptor >= 0 || request.connectPort > 0;
}

// What a descriptor the door inherited is, as far as carrying a caller goes.
enum class HandleKind { Closed, Socket, Terminal, Other };

class Connections {
 public:
  virtual ~Connections() = default;
  // Opens the caller's connection; on failure returns null and sets error to
  // a one-line reason that names the device.
  virtual std::unique_ptr<SerialPort> Open(const ConnectionRequest& request,
                                           std::string& error) = 0;
  // What descriptor fd is in the door's process: a drop file that names the
  // caller's handle is believed only when it is a live socket or terminal.
  virtual HandleKind Probe(int fd) = 0;
};

// The PC speaker.
class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Tone(int frequencyHz, int durationMs) = 0;
  virtual void PlayTune(std::string_view music) = 0;  // music macro language
};

// The multitasker's time-slice release: the real one draws the local screen
// on the sysop's terminal and waits in poll() until input arrives or a short
// timeout passes.
class TimeSlice {
 public:
  virtual ~TimeSlice() = default;
  virtual void Release() = 0;
};

// The command interpreter for the sysop's shell. Returns false when it could
// not be started, with a one-line reason.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual bool Run(std::string& error) = 0;
};

}  // namespace doorkit
