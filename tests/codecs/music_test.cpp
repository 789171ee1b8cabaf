/*
 * Parses short tunes with ParseMusic and compares the resulting list of notes and rests, each a
 * frequency in Hz and a duration in ms, with values worked out by hand. A frequency of 0 is a
 * rest.
 */
#include "kit/codecs/music.h"

#include <gtest/gtest.h>

#include <cmath>

namespace doorkit {
namespace {

// Worked from the language's definition: N46 (A of octave 3, the octave that
// begins at middle C) is 440 Hz and each note number is a semitone; T120 L4
// is 500 ms a note, of which normal play sounds 7/8.
const double kA3 = 440.0;
// The pitch n semitones above octave 3's A, or below it for negative n; 12 semitones double it.
// Middle C is n = -9, about 261.6 Hz.
double Semitones(double n) { return kA3 * std::pow(2.0, n / 12.0); }

struct MusicCase {
  const char* name;
  const char* music;
  std::vector<Note> notes;
};

// Many tunes start with ML because legato gives one entry a note, while normal play and staccato
// add a rest for the silent part: 437.5 + 62.5 and 375 + 125. Two dots make 500 + 250 + 125 = 875.
// For note numbers n is the number less 46, so N84 is Semitones(38).
const MusicCase kMusicCases[] = {
    {"A of octave 3, normal play", "O3A", {{440, 437.5}, {0, 62.5}}},
    {"default octave is 4", "MLA", {{880, 500}}},
    {"middle C", "MLO3C", {{Semitones(-9), 500}}},
    {"lower case", "ml o3 a", {{440, 500}}},
    {"sharp with # and +, flat with -",
     "MLO3A#A+B-",
     {{Semitones(1), 500}, {Semitones(1), 500}, {Semitones(1), 500}}},
    {"flat C is the B below", "MLO3C-", {{Semitones(-10), 500}}},
    {"staccato", "MSO3A", {{440, 375}, {0, 125}}},
    {"note length", "MLA8A16", {{880, 250}, {880, 125}}},
    {"a bad note length takes the current one", "MLL2A0A65", {{880, 1000}, {880, 1000}}},
    {"dots add half of the last addition", "MLA.A..", {{880, 750}, {880, 875}}},
    {"dotted length", "MLA8.", {{880, 375}}},
    {"tempo", "MLT60A", {{880, 1000}}},
    {"tempo out of range is passed over", "MLT20AT256A", {{880, 500}, {880, 500}}},
    {"length", "MLL16A", {{880, 125}}},
    {"length out of range is passed over", "MLL0AL65A", {{880, 500}, {880, 500}}},
    {"octaves up and down", "MLO3>A<<A", {{880, 500}, {220, 500}}},
    {"octaves stop at 0 and 6", "MLO0<AO6>A", {{55, 500}, {Semitones(36), 500}}},
    {"octave out of range is passed over", "MLO7A", {{880, 500}}},
    {"note numbers", "MLN46N1N84", {{440, 500}, {Semitones(-45), 500}, {Semitones(38), 500}}},
    {"note 0 is a rest of the current length", "N0.", {{0, 750}}},
    {"note number out of range is passed over", "MLN85A", {{880, 500}}},
    {"pause", "P4P8.", {{0, 500}, {0, 375}}},
    {"MF and MB leave the timing", "MSMFAMBA", {{880, 375}, {0, 125}, {880, 375}, {0, 125}}},
    {"legato again after staccato", "MSMLA", {{880, 500}}},
    {"back to normal", "MLMNA", {{880, 437.5}, {0, 62.5}}},
    {"stray bytes are skipped", "ML;X!A", {{880, 500}}},
    {"empty tune", "", {}},
};

TEST(Music, TunesBecomeNotesAndRests) {
  for (const MusicCase& c : kMusicCases) {
    SCOPED_TRACE(c.name);
    const std::vector<Note> got = ParseMusic(c.music);
    // Stops here on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(got.size(), c.notes.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      // The pitches come from pow, so they are compared within a tolerance.
      EXPECT_NEAR(got[i].frequencyHz, c.notes[i].frequencyHz, 0.001);
      EXPECT_NEAR(got[i].durationMs, c.notes[i].durationMs, 0.001);
    }
  }
}

}  // namespace
}  // namespace doorkit
