#pragma once
// The sysop's terminal: the PC's monitor and keyboard on Linux. The local
// screen is drawn there cell by cell in its PC colours, and the terminal's
// keys come back as PC keys.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/codecs/key_decoder.h"
#include "kit/codecs/pc_screen.h"
#include "kit/platform/devices.h"

struct termios;

namespace doorkit {

class SysopConsole {
 public:
  // Takes the terminal on inFd/outFd (normally 0 and 1): raw mode, the
  // alternate screen. Null, with a one-line reason, when they are not a
  // terminal. One console at a time: after a fatal signal it is this one
  // that is put back.
  static std::unique_ptr<SysopConsole> Open(int inFd, int outFd, std::string& why);
  ~SysopConsole();
  SysopConsole(const SysopConsole&) = delete;
  SysopConsole& operator=(const SysopConsole&) = delete;

  // Puts the terminal back as it was found; afterwards nothing is drawn or
  // read. The destructor does it too; main calls it before writing to
  // standard error.
  void Close();

  // Shows the screen: only the cells changed since the last draw, in one write.
  void Draw(const PcScreen& screen);
  // The terminal in its normal mode, for the sysop's shell, and raw again
  // after it; the next Draw redraws everything.
  void Suspend();
  void Resume();
  void Bell();

  // Whatever the terminal has sent, without waiting; empty when nothing.
  std::string ReadAvailable();
  // The descriptor to wait on for keys; -1 once the terminal is closed or gone.
  int InputDescriptor() const { return usable_ ? in_ : -1; }
  // Readable once the terminal has been resized since the last Draw: a wait
  // on it ends, and the next Draw redraws all at the new size.
  int ResizeDescriptor() const;
  int OutputDescriptor() const { return out_; }
  // The terminal hung up: stop reading and drawing.
  void MarkGone() { usable_ = false; }
  // True while Ctrl is held, on a terminal that can say so (the Linux console).
  bool CtrlHeld() const;

 private:
  SysopConsole(int inFd, int outFd);
  bool Enter();
  void Leave();
  // The smallest terminal the screen is shown on (with the caller's window,
  // rows kWindowTop to kWindowBottom, and both status rows).
  static constexpr int kSmallestRows = 24;
  struct View {
    bool note = false;    // too small: a note instead of the screen
    int lines = 0;        // terminal rows in use
    int windowLines = 0;  // of them, the caller's window
    int skip = 0;         // window rows above the first shown
    int ScreenRow(int line) const;
    int Line(int screenRow) const;  // 0: not shown
    bool operator==(const View&) const = default;
  };
  static View ViewFor(int rows, int cols, int cursorRow);

  void AppendCursorMove(std::string& out, int row, int col);
  void WriteAll(const std::string& bytes);
  void AppendSizeNote(std::string& out);
  void AppendRow(std::string& out, const PcScreen& screen, int line, int row, bool full);
  void AppendCell(std::string& out, Cell cell);
  void AppendCursor(std::string& out, const PcScreen& screen, bool cellsWritten);

  int in_, out_;
  std::unique_ptr<termios> saved_;  // the terminal as it was found
  bool open_ = false;
  bool usable_ = false;  // raw mode set and the terminal still there
  bool suspended_ = false;
  bool linuxConsole_ = false;
  bool redrawAll_ = true;
  int rows_ = 0, cols_ = 0;  // the terminal's size at the last draw
  View view_;
  int sgr_ = -1;  // the attribute the terminal is in, -1 unknown
  int shownRow_ = 0, shownCol_ = 0;
  bool shownCursor_ = false;
  std::array<Cell, kScreenRows * kScreenCols> drawn_{};
};

// The sysop's terminal when the door may take it: standard input and
// output, unless they are the caller's connection or not a terminal.
std::unique_ptr<SysopConsole> OpenSysopConsole(bool standardStreamsAreCaller, std::string& why);

// A keyboard that the time slice's wait can ask whether a key is due.
class LocalKeyboard : public Keyboard {
 public:
  // 0 when ReadKey has a key now, -1 when none is on its way, else the
  // milliseconds until a held ESC becomes a key.
  virtual int MillisUntilKey() = 0;
  // Whether a caller's connection is open to count a hang-up signal as its
  // lost carrier (after the keys it received before it); unset or false, a
  // hang-up reads as F7 like a terminate signal.
  std::function<bool()> hangUpIsCarrier;
  bool KeyWaiting() override { return MillisUntilKey() == 0; }

 protected:
  // A terminate signal, and a hang-up signal that no connection takes,
  // read as F7 once, so that the door ends through its ordinary exit.
  bool TakeStopKey(std::string& key);
  bool StopKeyDue() const;

 private:
  bool stopKeyGiven_ = false;
};

// Keys from the sysop's terminal as PC keys.
class ConsoleKeyboard : public LocalKeyboard {
 public:
  explicit ConsoleKeyboard(SysopConsole& console) : console_(console) {}
  std::string ReadKey() override;
  int MillisUntilKey() override;
  // Reads what the terminal has sent, so a key typed since is seen; the key
  // stays for ReadKey.
  bool KeyWaiting() override;

 private:
  void ReadTerminal(KeyDecoder::Millis now);

  SysopConsole& console_;
  KeyDecoder decoder_;
};

// Milliseconds of a monotonic clock, for the ESC wait.
KeyDecoder::Millis MonotonicMillis();

}  // namespace doorkit
