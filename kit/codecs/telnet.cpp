#include "kit/codecs/telnet.h"

#include <cstring>

namespace doorkit {

using namespace telnet;

namespace {
constexpr std::uint8_t kCr = 13, kLf = 10, kNul = 0;
constexpr std::size_t kLongestType = 40;  // RFC 1091's bound on a name
// The character sets offered, the door's choice first.
constexpr std::string_view kCharsetOffer = ";UTF-8;IBM437";

bool OursWanted(std::uint8_t option) {
  return option == kEcho || option == kSuppressGoAhead || option == kCharset;
}
bool HisWanted(std::uint8_t option) { return option == kTerminalType || option == kWindowSize; }

void Say(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

void Sub(std::string& out, std::uint8_t option, std::uint8_t verb, std::string_view text) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(kSb);
  out += static_cast<char>(option);
  out += static_cast<char>(verb);
  out += text;
  out += static_cast<char>(kIac);
  out += static_cast<char>(kSe);
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}
}  // namespace

std::size_t TelnetCodec::OneTimeRequests() { return 6 + 6 + kCharsetOffer.size(); }

std::string TelnetCodec::Offers() {
  std::string out;
  for (std::uint8_t option : {kEcho, kSuppressGoAhead, kCharset}) {
    mine_[option] = Side::Asked;
    Say(out, kWill, option);
  }
  for (std::uint8_t option : {kTerminalType, kWindowSize}) {
    his_[option] = Side::Asked;
    Say(out, kDo, option);
  }
  return out;
}

void TelnetCodec::Decode(std::string_view in, std::string& data, std::string& replies) {
  for (char c : in) Step(static_cast<std::uint8_t>(c), data, replies);
}

void TelnetCodec::Step(std::uint8_t b, std::string& data, std::string& replies) {
  switch (state_) {
    case State::AfterCr:
      // CR NUL and CR LF are the network's two spellings of a lone CR.
      state_ = State::Data;
      if (b == kNul || b == kLf) return;
      [[fallthrough]];
    case State::Data:
      if (b == kIac) {
        state_ = State::Iac;
        return;
      }
      data += static_cast<char>(b);
      if (b == kCr) state_ = State::AfterCr;
      return;
    case State::Iac:
      if (b == kIac) {
        data += static_cast<char>(b);
        state_ = State::Data;
        return;
      }
      return Command(b);
    case State::Option: state_ = State::Data; return Negotiate(b, replies);
    case State::Sub:
      if (b == kIac) {
        state_ = State::SubIac;
        return;
      }
      break;
    case State::SubIac:
      // IAC SE ends it and IAC IAC is data inside it; any other command also
      // ends it unread, so a peer that forgets SE does not swallow the call.
      if (b == kSe) {
        state_ = State::Data;
        return Subnegotiation();
      }
      if (b != kIac) return Command(b);
      state_ = State::Sub;
      break;
  }
  // A byte of a subnegotiation.
  if (subLength_ < sub_.size()) sub_[subLength_++] = b;
  else subTooLong_ = true;
}

void TelnetCodec::Command(std::uint8_t b) {
  if (b == kSb) {
    state_ = State::Sub;
    subLength_ = 0;
    subTooLong_ = false;
  } else if (b >= kWill) {
    command_ = b;
    state_ = State::Option;
  } else {
    state_ = State::Data;  // GA, NOP, AYT and the like carry nothing for the door
  }
}

void TelnetCodec::Negotiate(std::uint8_t option, std::string& replies) {
  switch (command_) {
    case kDo: return PeerAsksDo(option, replies);
    case kDont: return PeerAsksDont(option, replies);
    case kWill: return PeerOffers(option, replies);
    default: return PeerWithdraws(option, replies);
  }
}

// Each side's options take a request the same way: DO for ours, WILL for
// the peer's. Reports whether the option has just been turned on.
bool TelnetCodec::Request(Side& side, bool wanted, std::uint8_t agree, std::uint8_t refuse,
                          std::bitset<256>& refused, std::uint8_t option, std::string& replies) {
  if (side == Side::On) return false;
  if (side == Side::Asked) {
    side = Side::On;  // the answer to the door's own request: nothing more to say
    return true;
  }
  if (wanted) {
    side = Side::On;
    Say(replies, agree, option);
    return true;
  }
  if (!refused[option]) Say(replies, refuse, option);
  refused[option] = true;
  return false;
}

// Turning off what was on is acknowledged; a refused request is not.
void TelnetCodec::TurnOff(Side& side, std::uint8_t acknowledge, std::uint8_t option,
                          std::string& replies) {
  const Side was = side;
  side = Side::Off;
  if (was == Side::On) Say(replies, acknowledge, option);
}

void TelnetCodec::PeerAsksDo(std::uint8_t option, std::string& replies) {
  if (Request(mine_[option], OursWanted(option), kWill, kWont, refusedDo_, option, replies) &&
      option == kCharset)
    AskCharset(replies);
}

void TelnetCodec::PeerAsksDont(std::uint8_t option, std::string& replies) {
  TurnOff(mine_[option], kWont, option, replies);
}

void TelnetCodec::PeerOffers(std::uint8_t option, std::string& replies) {
  if (Request(his_[option], HisWanted(option), kDo, kDont, refusedWill_, option, replies) &&
      option == kTerminalType)
    AskTerminalType(replies);
}

void TelnetCodec::PeerWithdraws(std::uint8_t option, std::string& replies) {
  TurnOff(his_[option], kDont, option, replies);
}

// Each is asked once a call, however often the peer turns the option on.
void TelnetCodec::AskTerminalType(std::string& replies) {
  if (typeAsked_) return;
  typeAsked_ = true;
  Sub(replies, kTerminalType, kSend, {});
}

void TelnetCodec::AskCharset(std::string& replies) {
  if (charsetAsked_) return;
  charsetAsked_ = true;
  Sub(replies, kCharset, kRequest, kCharsetOffer);
}

// Only what the door asked for is read, and only while the option is on.
void TelnetCodec::Subnegotiation() {
  if (subTooLong_ || subLength_ < 2) return;
  const std::uint8_t option = sub_[0], verb = sub_[1];
  const std::string_view text(reinterpret_cast<const char*>(sub_.data()) + 2, subLength_ - 2);
  if (option == kWindowSize && his_[option] == Side::On && subLength_ == 5) {
    terminal_.cols = sub_[1] << 8 | sub_[2];
    terminal_.rows = sub_[3] << 8 | sub_[4];
  } else if (option == kTerminalType && typeAsked_ && verb == kIs) {
    std::string type;
    for (char c : text.substr(0, kLongestType))
      if (c > ' ' && c < 127) type += c;
    terminal_.type = type;
  } else if (option == kCharset && charsetAsked_ && verb == kAccepted) {
    const bool utf8 = SameLetters(text, "UTF-8") || SameLetters(text, "UTF8");
    terminal_.charset = utf8 ? TelnetTerminal::Charset::Utf8 : TelnetTerminal::Charset::Other;
  }
}

void TelnetCodec::Encode(std::string_view data, std::string& out) {
  const char iac = static_cast<char>(kIac);
  while (!data.empty()) {
    const void* hit = std::memchr(data.data(), iac, data.size());
    if (hit == nullptr) {
      out.append(data);
      return;
    }
    std::size_t n = static_cast<const char*>(hit) - data.data() + 1;
    out.append(data.substr(0, n));
    out += iac;
    data.remove_prefix(n);
  }
}

}  // namespace doorkit
