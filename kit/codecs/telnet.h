#pragma once
// The telnet side of a stream connection, without any I/O: the door offers to
// echo and to suppress go-ahead (so the caller's client sends each key at
// once and shows only what the door sends back), asks the client's terminal
// type (RFC 1091) and window size (RFC 1073), offers to agree a character
// set (RFC 2066), and refuses everything else. The codec keeps its state
// between calls, so a sequence split between two reads decodes as it would
// in one piece.
//
// Bounds: each refusal is said once; every other answer is a change of an
// option's state, so the answers are never more bytes than the requests
// but for the terminal-type and character-set requests, each sent once a
// call (kOneTimeRequests). A subnegotiation keeps at most kSubLimit bytes;
// a longer one is read to its end and ignored.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

namespace telnet {
constexpr std::uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254,
                       kIac = 255;
constexpr std::uint8_t kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24, kWindowSize = 31,
                       kCharset = 42;
// Subnegotiation verbs: TTYPE IS / SEND, CHARSET REQUEST / ACCEPTED / REJECTED.
constexpr std::uint8_t kIs = 0, kSend = 1, kRequest = 1, kAccepted = 2, kRejected = 3;
constexpr std::size_t kSubLimit = 64;
}  // namespace telnet

// What the client said of its terminal; empty and 0 until it says.
struct TelnetTerminal {
  std::string type;        // TTYPE IS, printable ASCII, at most 40 characters
  int cols = 0, rows = 0;  // NAWS; 0 where the client gave 0 (not known)
  enum class Charset : std::uint8_t { NotSaid, Utf8, Other };
  // CHARSET ACCEPTED UTF-8 or another; a client that rejects every set
  // offered has said nothing of its own.
  Charset charset = Charset::NotSaid;
};

class TelnetCodec {
 public:
  // The door's offers at open: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL
  // CHARSET, DO TERMINAL-TYPE, DO NAWS.
  std::string Offers();
  // Decodes received bytes: the caller's data is appended to data, the
  // answers the peer is owed to replies.
  void Decode(std::string_view in, std::string& data, std::string& replies);
  // Appends data as it goes on the wire: byte 255 doubled.
  static void Encode(std::string_view data, std::string& out);

  const TelnetTerminal& Terminal() const { return terminal_; }

  // The most bytes of answers that are no change of an option's state.
  static std::size_t OneTimeRequests();

 private:
  enum class State : std::uint8_t { Data, AfterCr, Iac, Option, Sub, SubIac };
  // Where each option stands: ours (WILL) and the peer's (DO).
  enum class Side : std::uint8_t { Off, Asked, On };

  void Step(std::uint8_t b, std::string& data, std::string& replies);
  void Command(std::uint8_t b);
  void Negotiate(std::uint8_t option, std::string& replies);
  void PeerAsksDo(std::uint8_t option, std::string& replies);
  void PeerAsksDont(std::uint8_t option, std::string& replies);
  void PeerOffers(std::uint8_t option, std::string& replies);
  void PeerWithdraws(std::uint8_t option, std::string& replies);
  static bool Request(Side& side, bool wanted, std::uint8_t agree, std::uint8_t refuse,
                      std::bitset<256>& refused, std::uint8_t option, std::string& replies);
  static void TurnOff(Side& side, std::uint8_t acknowledge, std::uint8_t option,
                      std::string& replies);
  void Subnegotiation();
  void AskTerminalType(std::string& replies);
  void AskCharset(std::string& replies);

  State state_ = State::Data;
  std::uint8_t command_ = 0;
  std::array<Side, 256> mine_{}, his_{};
  // Refusals already sent: each is said once, so two refusing ends never loop.
  std::bitset<256> refusedDo_, refusedWill_;
  bool typeAsked_ = false, charsetAsked_ = false;
  std::array<std::uint8_t, telnet::kSubLimit> sub_{};
  std::size_t subLength_ = 0;
  bool subTooLong_ = false;
  TelnetTerminal terminal_;
};

}  // namespace doorkit
