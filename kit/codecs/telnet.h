#pragma once
// The telnet side of a stream connection, without any I/O: the door offers to
// echo and to suppress go-ahead (so the caller's client sends each key at
// once and shows only what the door sends back) and refuses everything else.
// The codec keeps its state between calls, so a sequence split between two
// reads decodes as it would in one piece.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

namespace doorkit {

namespace telnet {
constexpr std::uint8_t kSe = 240, kSb = 250, kWill = 251, kWont = 252, kDo = 253,
                       kDont = 254, kIac = 255;
constexpr std::uint8_t kEcho = 1, kSuppressGoAhead = 3;
}  // namespace telnet

class TelnetCodec {
 public:
  // The door's offers at open: IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD.
  std::string Offers();
  // Decodes received bytes: the caller's data is appended to data, the
  // answers the peer is owed to replies.
  void Decode(std::string_view in, std::string& data, std::string& replies);
  // Appends data as it goes on the wire: byte 255 doubled.
  static void Encode(std::string_view data, std::string& out);

 private:
  enum class State : std::uint8_t { Data, AfterCr, Iac, Option, Sub, SubIac };
  // Where each of our own options stands.
  enum class Mine : std::uint8_t { Off, Offered, On };

  void Step(std::uint8_t b, std::string& data, std::string& replies);
  void Command(std::uint8_t b);
  void Negotiate(std::uint8_t option, std::string& replies);
  void PeerAsksDo(std::uint8_t option, std::string& replies);
  void PeerAsksDont(std::uint8_t option, std::string& replies);
  void PeerOffers(std::uint8_t option, std::string& replies);

  State state_ = State::Data;
  std::uint8_t command_ = 0;
  std::array<Mine, 256> mine_{};
  // Refusals already sent: each is said once, so two refusing ends never loop.
  std::bitset<256> refusedDo_, refusedWill_;
};

}  // namespace doorkit
