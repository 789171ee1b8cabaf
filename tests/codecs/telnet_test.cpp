/*
 * Runs a telnet codec over bytes as a client would send them. Decode splits its input into the
 * caller's data and the replies owed to the client, and keeps its state between calls; what it
 * hears of the terminal is read through Terminal. Offers comes first, because the answer to a
 * negotiation depends on what has been offered or asked. Encode works the other way, on outgoing
 * data, and needs no codec object.
 */
#include "kit/codecs/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace doorkit {
namespace {

using namespace std::string_literals;

// What one call of Decode adds: the bytes for the door and the bytes to send back.
struct Decoded {
  std::string data, replies;
};

// The codec is taken by reference, so a second Feed goes on where the first stopped, even inside a
// command.
Decoded Feed(TelnetCodec& codec, const std::string& in) {
  Decoded d;
  codec.Decode(in, d.data, d.replies);
  return d;
}

// A codec that has made its offers, as at the open of a call.
TelnetCodec Opened() {
  // The offers' bytes are not needed here, but making them sets the state that later answers are
  // judged by.
  TelnetCodec codec;
  codec.Offers();
  return codec;
}

TEST(TelnetCodec, OffersEchoSuppressGoAheadAndCharsetAndAsksTypeAndSize) {
  TelnetCodec codec;
  // Each is IAC, a verb and an option: FB is WILL, for echo (1), suppress go-ahead (3) and charset
  // (2A); FD is DO, for terminal type (18) and window size (1F).
  EXPECT_EQ(codec.Offers(), "\xff\xfb\x01\xff\xfb\x03\xff\xfb\x2a\xff\xfd\x18\xff\xfd\x1f"s);
}

struct DataCase {
  const char* name;
  std::string in, data;
};

// After a CR, a NUL or LF is dropped only if it comes directly next. In "CR CR LF" the second CR
// starts a new pair, so two CRs remain, and a command in between lets the LF through.
const DataCase kDataCases[] = {
    {"plain text", "Hello", "Hello"},
    {"IAC IAC is byte 255",
     "a\xff\xff"
     "b",
     "a\xff"
     "b"},
    {"CR NUL is CR", "x\r\0y"s, "x\ry"},
    {"CR LF is CR", "x\r\ny", "x\ry"},
    {"CR then another byte keeps both", "\rA", "\rA"},
    {"CR CR LF", "\r\r\n", "\r\r"},
    {"LF alone passes", "\n", "\n"},
    {"NUL alone passes", "\0"s, "\0"s},
    {"commands removed",
     "a\xff\xf1"
     "b\xff\xf9"
     "c",
     "abc"},
    {"negotiation removed",
     "a\xff\xfd\x01"
     "b",
     "ab"},
    {"subnegotiation removed",
     "a\xff\xfa\x18\x00VT100\xff\xf0"
     "b"s,
     "ab"},
    {"IAC IAC inside subnegotiation stays inside",
     "\xff\xfa\x1f\xff\xff\x10\xff\xf0"
     "z",
     "z"},
    {"subnegotiation cut short by a command",
     "\xff\xfa\x18xx\xff\xfd\x01"
     "z",
     "z"},
    {"a command between CR and LF ends the pair", "\r\xff\xf1\n", "\r\n"},
};

TEST(TelnetCodec, DecodesData) {
  for (const auto& c : kDataCases) {
    SCOPED_TRACE(c.name);
    // A new codec for each case, so no option state carries over.
    TelnetCodec codec = Opened();
    EXPECT_EQ(Feed(codec, c.in).data, c.data);
  }
}

TEST(TelnetCodec, ASequenceSplitAnywhereDecodesTheSame) {
  // Holds both CR pairs, a doubled 255, negotiations and a subnegotiation, so the cuts fall inside
  // each kind of sequence.
  const std::string in = "ab\r\0\xff\xff\xff\xfd\x18\xff\xfa\x18\x01\xff\xf0\r\ncd\xff\xfb\x1f"s;
  TelnetCodec whole = Opened();
  Decoded expected = Feed(whole, in);
  // The first and last cuts leave one half empty, so empty input is covered too.
  for (std::size_t cut = 0; cut <= in.size(); ++cut) {
    SCOPED_TRACE(cut);
    TelnetCodec split = Opened();
    Decoded first = Feed(split, in.substr(0, cut));
    Decoded second = Feed(split, in.substr(cut));
    // Joined before comparing, because the cut decides which of the two calls gives a byte out.
    EXPECT_EQ(first.data + second.data, expected.data);
    EXPECT_EQ(first.replies + second.replies, expected.replies);
  }
}

struct NegotiationCase {
  const char* name;
  std::string in, replies;
};

// An answer is due only when an option's state changes, which keeps two sides from answering each
// other forever. For the type: WILL brings the question FA 18 01, WONT is acknowledged with FE 18,
// and a second WILL gets just FD 18, as the question is asked once. A DONT that meets an
// unconfirmed offer is silent but still turns it off, so the DO after it is answered with WILL.
const NegotiationCase kNegotiationCases[] = {
    {"DO for an option of ours agrees with the offer", "\xff\xfd\x01\xff\xfd\x03", ""},
    {"DO for another option is refused", "\xff\xfd\x18", "\xff\xfc\x18"},
    {"WILL is refused", "\xff\xfb\x20", "\xff\xfe\x20"},
    {"WILL NAWS agrees with the request", "\xff\xfb\x1f", ""},
    {"WILL TTYPE agrees and asks the type once", "\xff\xfb\x18\xff\xfc\x18\xff\xfb\x18",
     "\xff\xfa\x18\x01\xff\xf0\xff\xfe\x18\xff\xfd\x18"},
    {"DO CHARSET agrees and offers the sets once", "\xff\xfd\x2a\xff\xfe\x2a\xff\xfd\x2a",
     "\xff\xfa\x2a\x01;UTF-8;IBM437\xff\xf0\xff\xfc\x2a\xff\xfb\x2a"},
    {"a client refusing type, size and charset is not answered",
     "\xff\xfc\x18\xff\xfc\x1f\xff\xfe\x2a", ""},
    {"WILL ECHO from the peer is refused too", "\xff\xfb\x01", "\xff\xfe\x01"},
    {"a refusal is said once", "\xff\xfd\x18\xff\xfd\x18\xff\xfb\x20\xff\xfb\x20",
     "\xff\xfc\x18\xff\xfe\x20"},
    {"WONT needs no answer", "\xff\xfc\x18\xff\xfc\x01", ""},
    {"DONT of an offer not yet agreed is not answered", "\xff\xfe\x01", ""},
    {"DONT after agreement is acknowledged", "\xff\xfd\x01\xff\xfe\x01", "\xff\xfc\x01"},
    {"DO again after DONT is agreed", "\xff\xfe\x03\xff\xfd\x03", "\xff\xfb\x03"},
    {"a repeated agreement is not answered", "\xff\xfd\x01\xff\xfd\x01", ""},
    {"a DONT for an option already off is not answered", "\xff\xfd\x01\xff\xfe\x01\xff\xfe\x01",
     "\xff\xfc\x01"},
    {"alternating DO and DONT answers each change",
     "\xff\xfd\x01\xff\xfe\x01\xff\xfd\x01\xff\xfe\x01", "\xff\xfc\x01\xff\xfb\x01\xff\xfc\x01"},
};

TEST(TelnetCodec, AnswersNegotiation) {
  for (const auto& c : kNegotiationCases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec = Opened();
    EXPECT_EQ(Feed(codec, c.in).replies, c.replies);
  }
}

// What a client says of its terminal, read only where the door asked.
struct TerminalCase {
  const char* name;
  std::string in;
  // What Terminal must report: an empty type, zero sizes and NotSaid stand for things the client
  // has not told.
  TelnetTerminal terminal;
};

using Charset = TelnetTerminal::Charset;
// The client's agreement to each option. A case without the right one in front has its answer
// ignored.
const std::string kTypeOn = "\xff\xfb\x18", kSizeOn = "\xff\xfb\x1f", kCharsetOn = "\xff\xfd\x2a";
// Sizes are two bytes each, high byte first: 00 50 00 16 is 80 by 22. A 255 inside is doubled, so
// 00 FF FF 00 19 is 255 by 25. The 40-byte limit on the type counts the control byte that is then
// dropped: AN, 01, SI and 35 x's make 40, which leaves 39 characters.
const TerminalCase kTerminalCases[] = {
    {"type, size and UTF-8",
     kTypeOn + "\xff\xfa\x18\x00xterm-256color\xff\xf0"s + kSizeOn +
         "\xff\xfa\x1f\x00\x50\x00\x16\xff\xf0"s + kCharsetOn + "\xff\xfa\x2a\x02utf-8\xff\xf0",
     {"xterm-256color", 80, 22, Charset::Utf8}},
    {"a size byte of 255 comes doubled",
     kSizeOn + "\xff\xfa\x1f\x00\xff\xff\x00\x19\xff\xf0"s,
     {"", 255, 25, Charset::NotSaid}},
    {"code page 437 accepted",
     kCharsetOn + "\xff\xfa\x2a\x02IBM437\xff\xf0",
     {"", 0, 0, Charset::Other}},
    {"charset rejected says nothing",
     kCharsetOn + "\xff\xfa\x2a\x03\xff\xf0",
     {"", 0, 0, Charset::NotSaid}},
    {"unasked answers are ignored",
     "\xff\xfa\x18\x00VT100\xff\xf0\xff\xfa\x2a\x02UTF-8\xff\xf0"s +
         "\xff\xfc\x1f\xff\xfa\x1f\x00\x50\x00\x16\xff\xf0"s,
     {"", 0, 0, Charset::NotSaid}},
    {"a type is cut at 40 bytes, control bytes dropped",
     kTypeOn + "\xff\xfa\x18\x00"s + "AN\x01SI" + std::string(50, 'x') + "\xff\xf0",
     {"ANSI" + std::string(35, 'x'), 0, 0, Charset::NotSaid}},
    {"a subnegotiation past the bound is ignored whole",
     kTypeOn + "\xff\xfa\x18\x00"s + std::string(100, 'y') + "\xff\xf0" + "z",
     {"", 0, 0, Charset::NotSaid}},
    {"a subnegotiation cut short by a command is not read",
     kSizeOn + "\xff\xfa\x1f\x00\x50\x00\x16\xff\xf1"s,
     {"", 0, 0, Charset::NotSaid}},
};

TEST(TelnetCodec, ReadsWhatTheClientSaysOfItsTerminal) {
  for (const auto& c : kTerminalCases) {
    SCOPED_TRACE(c.name);
    TelnetCodec codec = Opened();
    Decoded d = Feed(codec, c.in);
    EXPECT_EQ(codec.Terminal().type, c.terminal.type);
    EXPECT_EQ(codec.Terminal().cols, c.terminal.cols);
    EXPECT_EQ(codec.Terminal().rows, c.terminal.rows);
    EXPECT_EQ(codec.Terminal().charset, c.terminal.charset);
    // Only the "z" that follows a subnegotiation may arrive as data; empty data passes as well.
    // Any other byte would have leaked from a subnegotiation.
    EXPECT_EQ(d.data.find_first_not_of('z'), std::string::npos);
  }
}

TEST(TelnetCodec, EncodeDoublesByte255Only) {
  // Not empty, to show that Encode appends to what is there.
  std::string out = "x";
  // CR, LF and NUL go out as they are; the two 255 bytes become four.
  TelnetCodec::Encode(
      "a\xff\xff"
      "b\r\n\0"s,
      out);
  EXPECT_EQ(out,
            "xa\xff\xff\xff\xff"
            "b\r\n\0"s);
}

}  // namespace
}  // namespace doorkit
