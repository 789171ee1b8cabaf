#pragma once
// ANSI music: a tune in the music macro language, turned into the tones and
// silences a speaker plays one after the other.
#include <string_view>
#include <vector>

namespace doorkit {

// One sounding tone, or a silence when frequencyHz is 0. The silent part of
// a note played normal (7/8) or staccato (3/4) follows it as a silence of
// its own.
struct Note {
  double frequencyHz = 0;
  double durationMs = 0;
};

// Notes A-G with # or + (sharp) and - (flat), a length and dots; N0-N84
// (0 a rest); O0-O6, < and >; L1-L64; P1-P64 with dots; T32-T255; MN, ML,
// MS, and MF/MB (which do not change the timing). Octave 3 begins at middle
// C, so O3 A is 440 Hz; the tune starts in octave 4, at T120 and L4. Letters
// may be of either case; blanks and semicolons between commands are skipped. A command
// with a value out of its range is passed over, and so is any byte that is
// no command; a note's own length out of range gives it the current length.
std::vector<Note> ParseMusic(std::string_view music);

}  // namespace doorkit
