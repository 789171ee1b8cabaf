/*
 * Feeds the decoder bytes as different terminals send them and compares the keys that come out:
 * one byte for an ordinary key, NUL and a scan code for an extended one. Feed takes the bytes with
 * the time they came, Expire gives up waiting for the rest of an unfinished sequence, and TakeKey
 * hands out the finished keys in order. Most tests go through Decode, which does all three; those
 * about timing and split input drive a decoder themselves.
 */
#include "kit/codecs/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace doorkit {
namespace {

using namespace std::string_literals;

// The braces build a string of exactly two bytes, with the NUL kept as the first.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }

// Every key the decoder has, in order.
std::vector<std::string> Drain(KeyDecoder& d) {
  std::vector<std::string> keys;
  while (auto k = d.TakeKey()) keys.push_back(*k);
  return keys;
}

// What the bytes give when nothing follows them.
std::vector<std::string> Decode(std::string_view bytes, bool ctrlHeld = false) {
  KeyDecoder d;
  d.Feed(bytes, 0, ctrlHeld);
  // Long past the escape wait, so a lone ESC or an unfinished "ESC [" comes out as keys instead of
  // staying pending.
  d.Expire(1000);
  return Drain(d);
}

struct SequenceCase {
  const char* terminal;
  std::string bytes;
  // The second byte of the expected extended key.
  int scan;
};

TEST(KeyDecoderTest, EachTerminalsSequencesBecomePcKeys) {
  // The same key has several spellings. "5~" is PgUp, 73; a second parameter of 5 adds Ctrl, so
  // "5;5~" is 132, and rxvt says the same by ending with "^" instead of "~".
  const SequenceCase cases[] = {
      {"xterm F1", "\x1bOP", 59},
      {"xterm F4", "\x1bOS", 62},
      {"xterm F5", "\x1b[15~", 63},
      {"xterm F7", "\x1b[18~", 65},
      {"xterm F8", "\x1b[19~", 66},
      {"xterm F9", "\x1b[20~", 67},
      {"xterm F10", "\x1b[21~", 68},
      {"rxvt F1", "\x1b[11~", 59},
      {"xterm Ctrl+PgUp", "\x1b[5;5~", 132},
      {"xterm Ctrl+PgDn", "\x1b[6;5~", 118},
      {"xterm Ctrl+Left", "\x1b[1;5D", 115},
      {"xterm Ctrl+Right", "\x1b[1;5C", 116},
      {"rxvt Ctrl+PgUp", "\x1b[5^", 132},
      {"rxvt Ctrl+PgDn", "\x1b[6^", 118},
      {"rxvt Ctrl+Left", "\x1bOd", 115},
      {"rxvt Ctrl+Right", "\x1bOc", 116},
      {"linux F1", "\x1b[[A", 59},
      {"linux F5", "\x1b[[E", 63},
      {"linux F6", "\x1b[17~", 64},
      {"linux Home", "\x1b[1~", 71},
      {"linux End", "\x1b[4~", 79},
      {"xterm Home", "\x1b[H", 71},
      {"xterm End", "\x1b[F", 79},
      {"cursor-mode Up", "\x1bOA", 72},
      {"Up", "\x1b[A", 72},
      {"Down", "\x1b[B", 80},
      {"Left", "\x1b[D", 75},
      {"Right", "\x1b[C", 77},
      {"PgUp", "\x1b[5~", 73},
      {"PgDn", "\x1b[6~", 81},
      {"Ins", "\x1b[2~", 82},
      {"Del", "\x1b[3~", 83},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.terminal);
    EXPECT_EQ(Decode(c.bytes), std::vector<std::string>{Ext(c.scan)});
  }
}

// Here the bytes are the same with and without Ctrl, so the flag given to Feed decides: Left is 75
// without it and 115 with it.
TEST(KeyDecoderTest, TheLinuxConsoleGivesCtrlKeysThroughTheHeldModifier) {
  EXPECT_EQ(Decode("\x1b[D", true), std::vector{Ext(115)});
  EXPECT_EQ(Decode("\x1b[C", true), std::vector{Ext(116)});
  EXPECT_EQ(Decode("\x1b[5~", true), std::vector{Ext(132)});
  EXPECT_EQ(Decode("\x1b[6~", true), std::vector{Ext(118)});
  // Keys without a Ctrl form on the PC stay as they are.
  EXPECT_EQ(Decode("\x1b[A", true), std::vector{Ext(72)});
  EXPECT_EQ(Decode("\x1b[18~", true), std::vector{Ext(65)});
}

TEST(KeyDecoderTest, OrdinaryKeysAreTheirByte) {
  EXPECT_EQ(Decode("aZ\r\x03"), (std::vector<std::string>{"a", "Z", "\r", "\x03"}));
  // The terminal's Backspace is DEL; the PC's is byte 8.
  EXPECT_EQ(Decode("\x7f"), std::vector<std::string>{"\x08"});
  // NUL would read as the lead byte of an extended key: it is Ctrl+@.
  EXPECT_EQ(Decode("\0"s), std::vector{Ext(3)});
}

// The literals are split where a letter from a to f follows a hex escape, which would otherwise
// take the letter in as another digit.
TEST(KeyDecoderTest, Utf8CharactersBecomeCodePage437Bytes) {
  const std::vector<std::string> expected = {"\x82", "\x9c", "\xe1", "\xc9", "x"};
  // é, £, ß, ╔; then a character code page 437 lacks (€), dropped; then x.
  EXPECT_EQ(Decode("\xc3\xa9\xc2\xa3\xc3\x9f\xe2\x95\x94\xe2\x82\xac"
                   "x"),
            expected);
  // A broken character is dropped, and what cut it short still counts.
  EXPECT_EQ(Decode("\xc3"
                   "a\xff"
                   "b"),
            (std::vector<std::string>{"a", "b"}));
}

TEST(KeyDecoderTest, ALoneEscIsTheEscKeyOnceTheWaitIsOver) {
  KeyDecoder d;
  d.Feed("\x1b", 1000);
  // One millisecond before the wait ends, the ESC may still be the start of a sequence.
  d.Expire(1000 + KeyDecoder::kEscapeWait - 1);
  EXPECT_FALSE(d.HasKey());
  // 10 ms of the wait have passed at 1010. The answer follows from the time given, not from the
  // last Expire.
  EXPECT_EQ(d.MillisToExpiry(1010), KeyDecoder::kEscapeWait - 10);
  d.Expire(1000 + KeyDecoder::kEscapeWait);
  EXPECT_EQ(Drain(d), std::vector<std::string>{"\x1b"});
  // -1 means that nothing is waiting to expire.
  EXPECT_EQ(d.MillisToExpiry(2000), -1);
}

TEST(KeyDecoderTest, EscBeforeSomethingThatCannotContinueIsAKeyAtOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
  };
  // In "two ESCs" the second one cannot continue the first, so the first is a key and the second
  // begins the Up sequence. "ESC [" and "ESC O" could still continue; they become two keys only
  // through the Expire in Decode.
  const Case cases[] = {
      {"letter", "\x1bx", {"\x1b", "x"}},
      {"Enter", "\x1b\r", {"\x1b", "\r"}},
      {"two ESCs", "\x1b\x1b[A", {"\x1b", Ext(72)}},
      {"ESC then [ typed", "\x1b[", {"\x1b", "["}},
      {"ESC then O typed", "\x1bO", {"\x1b", "O"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes), c.keys);
  }
  // Without Expire this time, since the one in Decode would hide a wait.
  KeyDecoder d;
  d.Feed("\x1bq", 0);
  EXPECT_EQ(Drain(d), (std::vector<std::string>{"\x1b", "q"})) << "no wait needed";
}

TEST(KeyDecoderTest, SequencesSplitOverSeveralReadsAreJoined) {
  KeyDecoder d;
  d.Feed("a\x1b", 0);
  d.Feed("[", 20);
  d.Feed("5;", 40);
  // 80 ms after the ESC but only 40 after the last byte: the sequence must still be pending here.
  d.Expire(80);  // the wait runs from the last byte that came
  // Finishes "ESC [5;5~", Ctrl+PgUp, and leaves "ESC [1" open for the next read.
  d.Feed("5~b\x1b[1", 85);
  d.Feed(";5C", 90);
  EXPECT_EQ(Drain(d), (std::vector<std::string>{"a", Ext(132), "b", Ext(116)}));
  // A character split between reads is joined as well: E2 95 90 is the double horizontal line,
  // 0xCD in code page 437.
  d.Feed("\xe2\x95", 100);
  d.Feed("\x90", 110);
  EXPECT_EQ(Drain(d), std::vector<std::string>{"\xcd"});
}

TEST(KeyDecoderTest, UnknownSequencesAreDroppedWhole) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Ctrl+Up has no PC key here when spelled as a sequence, while a plain Up with Ctrl held stays
  // Up.
  const Case cases[] = {
      {"Shift+F5", "\x1b[15;2~"},
      {"Ctrl+Up", "\x1b[1;5A"},
      {"mouse-like", "\x1b[<0;1;2M"},
      {"unknown SS3", "\x1bOx"},
      {"endless parameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14~"},
      {"linux console unknown", "\x1b[[Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "k" shows where the dropping ends: a byte left over from the sequence would come out as
    // a key before it, and dropping too much would lose it.
    EXPECT_EQ(Decode(c.bytes + "k"), std::vector<std::string>{"k"});
  }
  // A control byte cuts a sequence short and is a key of its own.
  EXPECT_EQ(Decode("\x1b[1\r"), std::vector<std::string>{"\r"});
}

TEST(KeyDecoderTest, KeysComeOutOneAtATimeInOrder) {
  KeyDecoder d;
  // One read can hold several keys; they queue up until taken.
  d.Feed(
      "\x1b[18~"
      "q\x1b[20~",
      0);
  EXPECT_EQ(d.TakeKey(), Ext(65));
  EXPECT_EQ(d.TakeKey(), "q");
  EXPECT_EQ(d.TakeKey(), Ext(67));
  EXPECT_EQ(d.TakeKey(), std::nullopt);
}

}  // namespace
}  // namespace doorkit
