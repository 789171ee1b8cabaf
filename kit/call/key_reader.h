#pragma once
// Keys as the input field, the chat and the light-bar menu take them: those
// of GetKey, with an escape sequence from the caller's terminal (a cursor or
// function key) gathered whole, so that none of its bytes is taken for
// typed text.
#include <cstdint>
#include <string>

#include "kit/terminal/session.h"

namespace doorkit {

/// GetKey with a caller's escape sequences read whole: a door that takes
/// arrow keys keeps one KeyReader for its loop.
class KeyReader {
 public:
  /// How long a caller's sequence may wait for its next byte.
  static constexpr float kSequenceByteWait = 0.6f;

  /// One pass of GetKey. The key: empty when none is ready; one byte; a
  /// local extended key (byte 0 and a scan code); or, from the caller, ESC
  /// alone or a whole sequence (ESC [ ... final byte, modifiers included as in
  /// ESC [ 1 ; 5 A; ESC [ [ and a byte; ESC O, modifier digits and a byte, as
  /// in ESC O 5 P; one that broke off or ran out of time is given as far as
  /// it came). fromLocal as GetKey's.
  std::string Next(Session& s, std::int16_t& fromLocal);

 private:
  enum class State { Ground, Escape, Csi, CsiBracket, Ss3 };
  std::string Step(Session& s, char b);
  std::string Finish();
  std::string BreakOff(Session& s, char b);

  State state_ = State::Ground;
  std::string sequence_;  ///< the caller's sequence so far, ESC first
  float lastByte_ = 0;    ///< when its last byte came (SecondsOfDay)
  std::string held_;      ///< a caller's key that came after a broken-off sequence
};

}  // namespace doorkit
