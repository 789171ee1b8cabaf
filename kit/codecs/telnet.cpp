#include "kit/codecs/telnet.h"

#include <cstring>

namespace doorkit {

using namespace telnet;

namespace {
constexpr std::uint8_t kCr = 13, kLf = 10, kNul = 0;

bool Wanted(std::uint8_t option) { return option == kEcho || option == kSuppressGoAhead; }

void Say(std::string& out, std::uint8_t verb, std::uint8_t option) {
  out += static_cast<char>(kIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}
}  // namespace

std::string TelnetCodec::Offers() {
  std::string out;
  for (std::uint8_t option : {kEcho, kSuppressGoAhead}) {
    mine_[option] = Mine::Offered;
    Say(out, kWill, option);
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
    case State::Option:
      state_ = State::Data;
      return Negotiate(b, replies);
    case State::Sub:
      if (b == kIac) state_ = State::SubIac;
      return;
    case State::SubIac:
      // IAC SE ends it and IAC IAC is data inside it; any other command also
      // ends it, so a peer that forgets SE does not swallow the whole call.
      if (b == kSe) {
        state_ = State::Data;
      } else if (b == kIac) {
        state_ = State::Sub;
      } else {
        Command(b);
      }
      return;
  }
}

void TelnetCodec::Command(std::uint8_t b) {
  if (b == kSb) {
    state_ = State::Sub;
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
    default: return;  // WONT: the peer's options are all off already
  }
}

void TelnetCodec::PeerAsksDo(std::uint8_t option, std::string& replies) {
  Mine& m = mine_[option];
  if (m == Mine::On) return;
  if (m == Mine::Offered) {
    m = Mine::On;  // the answer to our offer: nothing more to say
    return;
  }
  if (Wanted(option)) {
    m = Mine::On;
    return Say(replies, kWill, option);
  }
  if (refusedDo_[option]) return;
  refusedDo_[option] = true;
  Say(replies, kWont, option);
}

void TelnetCodec::PeerAsksDont(std::uint8_t option, std::string& replies) {
  Mine& m = mine_[option];
  Mine was = m;
  m = Mine::Off;
  // Turning off what was on is acknowledged; a refused offer is not.
  if (was == Mine::On) Say(replies, kWont, option);
}

void TelnetCodec::PeerOffers(std::uint8_t option, std::string& replies) {
  if (refusedWill_[option]) return;
  refusedWill_[option] = true;
  Say(replies, kDont, option);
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
