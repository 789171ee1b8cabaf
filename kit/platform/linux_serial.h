#pragma once
// The caller's connection on Linux: a serial device, standard input and
// output, a descriptor the BBS left open, or a socket the door connects to
// the BBS by, with telnet framing when asked.
// A program calls InstallSignalHandlers (signals.h) before it opens one, so
// that a hang-up or terminate signal counts as a lost carrier and a write to
// a closed socket or pipe is an error rather than the end of the process.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "kit/codecs/telnet.h"
#include "kit/platform/devices.h"

namespace doorkit {

class TtyGuard;

// How the descriptors of a connection are driven; decided at open.
struct LinkSetup {
  std::string name;       // for messages: "/dev/ttyS0", "descriptor 5"
  std::string writeName;  // the write side's, when it is another descriptor
  int readFd = -1;
  int writeFd = -1;     // the same as readFd but for standard input and output
  bool ownsFd = false;  // opened here, so closed at Close
  bool telnet = false;
  bool telnetOffers = true;  // the door's own offers at open
  Trace* trace = nullptr;
  int handshake = 3;  // 1 XON/XOFF, 2 CTS/RTS, 3 both
};

class LinuxSerialPort : public SerialPort {
 public:
  // Takes the descriptors over: a terminal goes into raw mode, both go
  // non-blocking; everything is put back at Close. Null with a one-line
  // reason when a descriptor is unusable (the reason names setup.name).
  static std::unique_ptr<LinuxSerialPort> Attach(const LinkSetup& setup, std::string& error);
  ~LinuxSerialPort() override;
  LinuxSerialPort(const LinuxSerialPort&) = delete;
  LinuxSerialPort& operator=(const LinuxSerialPort&) = delete;

  void Close() override;
  void FlushInput() override;
  bool BytesWaiting() override;
  std::uint8_t ReadByte() override;
  void SendString(std::string_view bytes) override;
  bool CarrierLost() override;
  bool LineEnded() override;
  void CarrierWatch(bool on) override { watch_ = on; }
  void SetDtr(bool raised) override;
  // Writes what the line takes now; what is left waits for the next flush.
  void Flush() override;
  std::size_t PendingOutput() const override { return Pending(); }
  // The telnet client's answers; on a terminal (a pty a BBS runs the door
  // on), its window size as the kernel has it now.
  CallerTerminal Terminal() const override;
  // While bytes wait in the port's own buffer, or the connection is gone, a
  // descriptor that is always readable, so a wait on it returns at once.
  int WaitDescriptor() const override;
  OutputWait OutputReady() const override;
  int MillisUntilCheck() const override;

 private:
  explicit LinuxSerialPort(const LinkSetup& setup);
  bool TakeOver(std::string& error);
  bool Buffered() const { return inPos_ < in_.size(); }
  void Fill();
  void Take(std::string_view bytes);
  void Accept(std::string_view data);
  std::size_t Pending() const { return out_.size() - outPos_; }
  void Drop();
  bool GiveUp();
  bool WriteSome();
  void FlushReplies();
  void DrainAtClose();
  int Queued() const;
  void CheckWriteSide();
  bool Dcd();

  LinkSetup setup_;
  std::unique_ptr<TtyGuard> tty_;
  int readFlags_ = -1, writeFlags_ = -1;  // file status flags as found
  int readyFd_ = -1;
  bool socket_ = false;
  bool oneFile_ = true;  // reading and writing on one file: its end shows in reads
  bool modemLines_ = false;
  bool dcdUnwatched_ = false;  // modem lines, but CLOCAL: a carrier drop wakes no poll
  bool softwareFlow_ = false;  // XON/XOFF done here: the stream is no terminal
  bool paused_ = false;        // the caller sent XOFF
  bool broken_ = false;        // end of file, an error or a hang-up seen
  bool watch_ = false;
  bool closed_ = false;
  TelnetCodec codec_;
  std::string in_, decoded_;
  std::size_t inPos_ = 0;
  std::string out_;  // bytes on their way: whole telnet sequences only
  std::size_t outPos_ = 0;
  std::size_t repliesOwed_ = 0;  // telnet answers added since out_ last ran empty
  bool replyWaiting_ = false;    // a telnet answer is among them
  std::int64_t lastProgress_ =
      0;  // monotonic ms: the line last took a byte, or output began to wait
};

class LinuxConnections : public Connections {
 public:
  // A descriptor (-H) first, then standard input and output, then the port
  // the BBS listens on (CONNECT), else the serial device of request.port:
  // /dev/ttyS<port-1>, or what WS41_COM<port> names.
  std::unique_ptr<SerialPort> Open(const ConnectionRequest& request, std::string& error) override;
  HandleKind Probe(int fd) override;
  // Called with the connection's descriptor once it is open and before its
  // mode is changed: the program lets go of its sysop's terminal there when
  // the caller's line is that very terminal.
  std::function<void(int fd)> beforeTakeOver;
};

}  // namespace doorkit
