/*
 * Reads a tune's text once, left to right, and builds the list of tones and silences it stands
 * for. ParseMusic takes a character from the Reader and hands it to Command, whose handlers read
 * their own numbers, signs and dots from that same Reader. Octave, tempo, length and style stay in
 * the Player until a later command changes them, and notes are appended to it in playing order.
 * Each call starts with a fresh Player, so no setting carries over to the next tune.
 */
#include "kit/codecs/music.h"

#include <cmath>
#include <optional>

namespace doorkit {

namespace {

constexpr int kNoteOfA3 = 46;  // N46: A in the octave that begins at middle C
constexpr double kPitchOfA3 = 440.0;

struct Range {
  int low, high;
  bool Holds(int v) const { return v >= low && v <= high; }
};
constexpr Range kOctaves{0, 6};
constexpr Range kLengths{1, 64};
constexpr Range kTempos{32, 255};
// 84 is the B of octave 6: 6 * 12 + 11 + 1.
constexpr Range kNoteNumbers{0, 84};

// Semitones above C of the letters A to G.
constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

struct Player {
  int octave = 4;
  int tempo = 120;  // quarter notes a minute
  int length = 4;   // 1/length of a whole note
  double sounding = 7.0 / 8.0;
  std::vector<Note> notes;
};

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool Done() const { return at_ == text_.size(); }
  // Moves on without a bounds check, so Done() must be false before the call.
  char Next() { return Upper(text_[at_++]); }
  bool Take(char c) {
    if (Done() || Upper(text_[at_]) != c) return false;
    ++at_;
    return true;
  }
  // A number of digits; very long ones are held at a value no range holds.
  std::optional<int> Number() {
    if (Done() || !IsDigit(text_[at_])) return std::nullopt;
    int value = 0;
    while (!Done() && IsDigit(text_[at_])) {
      // The test stops growth at 999999 at most, so the int can't overflow; the remaining digits
      // are still consumed.
      if (value < 100000) value = value * 10 + (text_[at_] - '0');
      ++at_;
    }
    return value;
  }
  int Dots() {
    int dots = 0;
    while (Take('.')) ++dots;
    return dots;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
  std::string_view text_;
  std::size_t at_ = 0;
};

// Each dot adds half of what the one before it added.
double DurationMs(const Player& p, int length, int dots) {
  // At T120 a length of 4 gives 500 ms; one dot makes it 750, two 875. The ranges keep both
  // divisors above 0.
  double duration = 4 * 60000.0 / p.tempo / length;
  double added = duration / 2;
  for (int i = 0; i < dots; ++i, added /= 2) duration += added;
  return duration;
}

double Pitch(int noteNumber) { return kPitchOfA3 * std::pow(2.0, (noteNumber - kNoteOfA3) / 12.0); }

void Rest(Player& p, double ms) { p.notes.push_back({0, ms}); }

void Sound(Player& p, int noteNumber, double ms) {
  p.notes.push_back({Pitch(noteNumber), ms * p.sounding});
  // A 500 ms note at 7/8 sounds for 437.5 ms and rests for 62.5; at 1.0 no silence is added.
  if (p.sounding < 1) Rest(p, ms * (1 - p.sounding));
}

int LengthOrCurrent(const Player& p, std::optional<int> length) {
  return length && kLengths.Holds(*length) ? *length : p.length;
}

void Letter(Player& p, Reader& r, char letter) {
  // The 1 is added because N0 is the rest: C in octave 4 is 49, three semitones above 46.
  int note = p.octave * 12 + kSemitone[letter - 'A'] + 1;
  if (r.Take('#') || r.Take('+')) ++note;
  else if (r.Take('-')) --note;
  // Read in a statement of its own: the digits stand before the dots, and C++ doesn't fix the
  // order in which arguments are evaluated.
  const int length = LengthOrCurrent(p, r.Number());
  Sound(p, note, DurationMs(p, length, r.Dots()));
}

void NoteNumber(Player& p, Reader& r) {
  const auto n = r.Number();
  const int dots = r.Dots();
  if (!n || !kNoteNumbers.Holds(*n)) return;
  const double ms = DurationMs(p, p.length, dots);
  if (*n == 0) Rest(p, ms);
  else Sound(p, *n, ms);
}

void Pause(Player& p, Reader& r) {
  const auto n = r.Number();
  const int dots = r.Dots();
  if (n && kLengths.Holds(*n)) Rest(p, DurationMs(p, *n, dots));
}

void SetIn(int& field, std::optional<int> value, Range range) {
  if (value && range.Holds(*value)) field = *value;
}

// MF and MB choose foreground or background playing, not the timing.
void Style(Player& p, Reader& r) {
  // The style letter is consumed, F and B too, or Command would read it next as a note.
  if (r.Take('N')) p.sounding = 7.0 / 8.0;
  else if (r.Take('L')) p.sounding = 1.0;
  else if (r.Take('S')) p.sounding = 3.0 / 4.0;
  else if (!r.Take('F')) r.Take('B');
}

void Command(Player& p, Reader& r, char c) {
  if (c >= 'A' && c <= 'G') return Letter(p, r, c);
  switch (c) {
    case 'N': return NoteNumber(p, r);
    case 'P': return Pause(p, r);
    case 'O': return SetIn(p.octave, r.Number(), kOctaves);
    case 'T': return SetIn(p.tempo, r.Number(), kTempos);
    case 'L': return SetIn(p.length, r.Number(), kLengths);
    case 'M': return Style(p, r);
    case '<': p.octave = p.octave > kOctaves.low ? p.octave - 1 : p.octave; return;
    case '>': p.octave = p.octave < kOctaves.high ? p.octave + 1 : p.octave; return;
    default: return;
  }
}

}  // namespace

std::vector<Note> ParseMusic(std::string_view music) {
  Player p;
  Reader r(music);
  while (!r.Done()) Command(p, r, r.Next());
  return p.notes;
}

}  // namespace doorkit
