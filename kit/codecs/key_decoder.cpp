#include "kit/codecs/key_decoder.h"

#include <utility>

#include "kit/codecs/cp437.h"
#include "kit/codecs/scan_codes.h"

namespace doorkit {

namespace {

// What follows the ESC, per terminal family, and the PC key it is.
struct SequenceKey {
  std::string_view sequence;
  std::uint8_t scan;
};
// clang-format off
constexpr SequenceKey kSequences[] = {
    // xterm and tmux; rxvt shares the ~ forms
    {"OP", kF1}, {"OQ", kF2}, {"OR", kF3}, {"OS", kF4},
    {"[11~", kF1}, {"[12~", kF2}, {"[13~", kF3}, {"[14~", kF4}, {"[15~", kF5},
    {"[17~", kF6}, {"[18~", kF7}, {"[19~", kF8}, {"[20~", kF9}, {"[21~", kF10},
    {"[23~", kF11}, {"[24~", kF12},
    {"[A", kUp}, {"[B", kDown}, {"[C", kRight}, {"[D", kLeft},
    {"OA", kUp}, {"OB", kDown}, {"OC", kRight}, {"OD", kLeft},
    {"[H", kHome}, {"[F", kEnd}, {"OH", kHome}, {"OF", kEnd},
    {"[1~", kHome}, {"[4~", kEnd}, {"[2~", kIns}, {"[3~", kDel},
    {"[5~", kPgUp}, {"[6~", kPgDn}, {"[Z", kShiftTab},
    {"[5;5~", kCtrlPgUp}, {"[6;5~", kCtrlPgDn},
    {"[1;5D", kCtrlLeft}, {"[1;5C", kCtrlRight},
    {"[1;5H", kCtrlHome}, {"[1;5F", kCtrlEnd},
    {"[5D", kCtrlLeft}, {"[5C", kCtrlRight},  // xterm before modifier parameters
    // rxvt
    {"[7~", kHome}, {"[8~", kEnd}, {"[5^", kCtrlPgUp}, {"[6^", kCtrlPgDn},
    {"Od", kCtrlLeft}, {"Oc", kCtrlRight}, {"[7^", kCtrlHome}, {"[8^", kCtrlEnd},
    // the Linux console
    {"[[A", kF1}, {"[[B", kF2}, {"[[C", kF3}, {"[[D", kF4}, {"[[E", kF5},
};
// clang-format on

// The Linux console's keys as they are with Ctrl held.
struct CtrlForm {
  std::uint8_t plain, withCtrl;
};
constexpr CtrlForm kCtrlForms[] = {
    {kLeft, kCtrlLeft}, {kRight, kCtrlRight}, {kPgUp, kCtrlPgUp},
    {kPgDn, kCtrlPgDn}, {kHome, kCtrlHome},   {kEnd, kCtrlEnd},
};

// No terminal sends a longer key sequence; anything longer is noise.
constexpr std::size_t kLongestSequence = 12;

std::string Extended(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

bool IsParameter(unsigned char b) { return b >= 0x20 && b <= 0x3F && b != '$'; }
// rxvt ends its shifted keys with $, which ECMA-48 counts as intermediate.
bool IsFinal(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, Millis now, bool ctrlHeld) {
  ctrlHeld_ = ctrlHeld;
  for (unsigned char b : bytes) Step(b);
  heldSince_ = now;
}

void KeyDecoder::Step(unsigned char b) {
  switch (state_) {
    case State::Ground: return Ground(b);
    case State::Escape: return Escape(b);
    case State::Csi: return Csi(b);
    case State::CsiBracket: return CsiBracket(b);
    case State::Ss3: return Ss3(b);
    case State::Utf8: return Utf8(b);
  }
}

void KeyDecoder::Ground(unsigned char b) {
  if (b == 0x1B) {
    state_ = State::Escape;
    sequence_.clear();
    overlong_ = false;
  } else if (b == 0x00) {
    Push(Extended(kCtrlAt));  // Ctrl+@, as the PC's keyboard gives it
  } else if (b == 0x7F) {
    Push("\x08");  // the terminal's Backspace key; the PC's is byte 8
  } else if (b < 0x80) {
    Push(std::string(1, static_cast<char>(b)));
  } else if (b >= 0xC2 && b <= 0xF4) {
    state_ = State::Utf8;
    continuationLeft_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    codePoint_ = b & (b < 0xE0 ? 0x1F : b < 0xF0 ? 0x0F : 0x07);
  }
  // Any other byte cannot start a UTF-8 character: dropped.
}

void KeyDecoder::Utf8(unsigned char b) {
  if ((b & 0xC0) != 0x80) return Abandon(b);
  codePoint_ = codePoint_ << 6 | (b & 0x3F);
  if (--continuationLeft_ > 0) return;
  state_ = State::Ground;
  const int pc = UnicodeToCp437(codePoint_);
  if (pc >= 0x80) Push(std::string(1, static_cast<char>(pc)));
}

void KeyDecoder::Escape(unsigned char b) {
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::Csi : State::Ss3;
    sequence_ = static_cast<char>(b);
    return;
  }
  // Nothing can follow: the ESC was a key of its own, and b is the next.
  Push("\x1b");
  state_ = State::Ground;
  Step(b);
}

void KeyDecoder::Csi(unsigned char b) {
  if (sequence_ == "[" && b == '[') {
    state_ = State::CsiBracket;
    sequence_ += '[';
  } else if (IsParameter(b)) {
    Collect(b);
  } else if (IsFinal(b)) {
    sequence_ += static_cast<char>(b);
    FinishSequence();
  } else {
    Abandon(b);
  }
}

void KeyDecoder::CsiBracket(unsigned char b) {
  if (!IsFinal(b)) return Abandon(b);
  sequence_ += static_cast<char>(b);
  FinishSequence();
}

void KeyDecoder::Ss3(unsigned char b) {
  if (b >= 0x30 && b <= 0x3F) {
    Collect(b);
  } else if (b >= 0x40 && b <= 0x7E) {
    sequence_ += static_cast<char>(b);
    FinishSequence();
  } else {
    Abandon(b);
  }
}

// A sequence too long for any key is still read to its end, so that none
// of its bytes is taken for typed text.
void KeyDecoder::Collect(unsigned char b) {
  if (sequence_.size() < kLongestSequence) sequence_ += static_cast<char>(b);
  else overlong_ = true;
}

void KeyDecoder::FinishSequence() {
  state_ = State::Ground;
  if (std::exchange(overlong_, false)) return;
  for (const auto& k : kSequences) {
    if (k.sequence != sequence_) continue;
    std::uint8_t scan = k.scan;
    if (ctrlHeld_)
      for (const auto& f : kCtrlForms)
        if (f.plain == scan) scan = f.withCtrl;
    return Push(Extended(scan));
  }
  // An unknown sequence is dropped whole: its letters must not reach the
  // door as typed text.
}

void KeyDecoder::Abandon(unsigned char b) {
  state_ = State::Ground;
  Step(b);
}

void KeyDecoder::Expire(Millis now) {
  if (state_ == State::Ground || now - heldSince_ < kEscapeWait) return;
  if (state_ == State::Escape) {
    Push("\x1b");
  } else if (sequence_ == "[" || sequence_ == "O") {
    // ESC typed, then [ or O: two keys, not a sequence cut short.
    Push("\x1b");
    Push(sequence_);
  }
  state_ = State::Ground;
}

std::optional<std::string> KeyDecoder::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

KeyDecoder::Millis KeyDecoder::MillisToExpiry(Millis now) const {
  if (state_ == State::Ground) return -1;
  const Millis left = heldSince_ + kEscapeWait - now;
  return left > 0 ? left : 0;
}

}  // namespace doorkit
