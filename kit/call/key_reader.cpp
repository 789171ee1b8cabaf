#include "kit/call/key_reader.h"

#include <cmath>
#include <utility>

#include "kit/call/get_key.h"
#include "kit/terminal/clock.h"

namespace doorkit {

namespace {

constexpr char kEscape = 27;
// No key sends a longer sequence; the rest of a longer one is still read to
// its end, so that it is not typed.
constexpr std::size_t kLongestSequence = 16;

bool Within(char b, char low, char high) { return b >= low && b <= high; }
// rxvt ends its shifted and Ctrl keys with $ (ESC [ 2 $), which ECMA-48
// counts as an intermediate byte: here it ends the sequence, so that the key
// typed next is not taken as its final byte.
bool IsParameter(char b) { return Within(b, 0x20, 0x3F) && b != '$'; }  // and intermediates
bool IsFinal(char b) { return Within(b, 0x40, 0x7E) || b == '$'; }
bool IsPrintable(char b) { return Within(b, 0x20, 0x7E); }

}  // namespace

std::string KeyReader::Next(Session& s, std::int16_t& fromLocal) {
  if (!held_.empty()) {
    fromLocal = 0;
    return std::exchange(held_, {});
  }
  int left = TimeSlice::kUntilDue;
  if (state_ != State::Ground) {
    const float now = SecondsOfDay(s);
    // A clock that went back has passed midnight.
    if (now - lastByte_ >= kSequenceByteWait || now < lastByte_) {
      fromLocal = 0;
      return Finish();
    }
    left = static_cast<int>(std::ceil((lastByte_ + kSequenceByteWait - now) * 1000.0f));
  }
  std::int16_t from = 0;
  std::string key = GetKey(s, from, left);
  if (key.empty() || from != 0) {
    fromLocal = from;
    return key;
  }
  fromLocal = 0;
  return Step(s, key[0]);
}

std::string KeyReader::Step(Session& s, char b) {
  if (state_ == State::Ground && b != kEscape) return std::string(1, b);
  switch (state_) {
    case State::Ground: state_ = State::Escape; break;
    case State::Escape:
      if (b != '[' && b != 'O') return BreakOff(s, b);
      state_ = b == '[' ? State::Csi : State::Ss3;
      break;
    case State::Csi:
      // ESC [ [ and a letter: the Linux console's F1 to F5.
      if (sequence_.size() == 2 && b == '[') {
        state_ = State::CsiBracket;
      } else if (IsFinal(b)) {
        sequence_ += b;
        return Finish();
      } else if (!IsParameter(b)) {
        return BreakOff(s, b);
      }
      break;
    case State::Ss3:
      // A modifier before the final byte: ESC O 5 P is Ctrl+F1 on some
      // terminals.
      if (Within(b, 0x30, 0x3F)) break;
      [[fallthrough]];
    case State::CsiBracket:
      if (!IsPrintable(b)) return BreakOff(s, b);
      sequence_ += b;
      return Finish();
  }
  if (sequence_.size() < kLongestSequence) sequence_ += b;
  lastByte_ = SecondsOfDay(s);
  return {};
}

std::string KeyReader::Finish() {
  state_ = State::Ground;
  return std::exchange(sequence_, {});
}

// A byte that cannot go on the sequence ends it: the sequence is given as it
// came, and the byte is read afresh (it may start the next one).
std::string KeyReader::BreakOff(Session& s, char b) {
  std::string sequence = Finish();
  held_ = Step(s, b);
  return sequence;
}

}  // namespace doorkit
