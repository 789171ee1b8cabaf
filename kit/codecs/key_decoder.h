#pragma once
// Bytes from the sysop's terminal to PC keys. Terminals send the PC's
// extended keys as escape sequences that differ between xterm, tmux, rxvt
// and the Linux console; this turns any of them into byte 0 and the scan
// code, and a UTF-8 character into its code page 437 byte. Time is passed
// in, so a lone ESC is told from the start of a sequence without a clock.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace doorkit {

class KeyDecoder {
 public:
  using Millis = std::int64_t;
  // How long an ESC waits for the rest of a sequence before it is the ESC key.
  static constexpr Millis kEscapeWait = 50;

  // Bytes as they were read, and when (any monotonic count of milliseconds).
  // ctrlHeld: the terminal reports Ctrl held down as the bytes came (the
  // Linux console sends Left and Ctrl+Left alike, but can be asked).
  void Feed(std::string_view bytes, Millis now, bool ctrlHeld = false);
  // Settles a sequence left waiting since before now - kEscapeWait.
  void Expire(Millis now);
  // The next decoded key: one byte, or byte 0 and a scan code.
  std::optional<std::string> TakeKey();

  bool HasKey() const { return !keys_.empty(); }
  // Milliseconds from now until Expire settles a held sequence; -1 when none
  // is held.
  Millis MillisToExpiry(Millis now) const;

 private:
  enum class State { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };
  void Step(unsigned char b);
  void Ground(unsigned char b);
  void Escape(unsigned char b);
  void Csi(unsigned char b);
  void CsiBracket(unsigned char b);
  void Ss3(unsigned char b);
  void Utf8(unsigned char b);
  void Collect(unsigned char b);
  void FinishSequence();
  void Abandon(unsigned char b);
  void Push(std::string key) { keys_.push_back(std::move(key)); }

  State state_ = State::Ground;
  std::string sequence_;  // what follows the ESC of the sequence being read
  bool overlong_ = false;
  char32_t codePoint_ = 0;  // the UTF-8 character being read
  int continuationLeft_ = 0;
  Millis heldSince_ = 0;
  bool ctrlHeld_ = false;
  std::deque<std::string> keys_;
};

}  // namespace doorkit
