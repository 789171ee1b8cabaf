// The telnet decoder on any input: split at points taken from the input, it
// decodes the same as in one piece; the data carries no telnet sequences;
// the replies are whole negotiations, each refusal said once, each answer a
// change of the option's state (so WILL and WONT of one option alternate, and
// DO and DONT), the terminal-type and character-set requests each once, and
// never more bytes than the requests but for those two.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kit/codecs/telnet.h"

namespace {

using doorkit::TelnetCodec;
namespace t = doorkit::telnet;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Result {
  std::string data, replies;
};

Result Decode(const std::string& in, const std::vector<std::size_t>& cuts) {
  TelnetCodec codec;
  codec.Offers();
  Result r;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    codec.Decode(std::string_view(in).substr(from, cut - from), r.data, r.replies);
    from = cut;
  }
  codec.Decode(std::string_view(in).substr(from), r.data, r.replies);
  return r;
}

std::size_t Count(const std::string& s, std::uint8_t b) {
  std::size_t n = 0;
  for (char c : s) n += static_cast<std::uint8_t>(c) == b;
  return n;
}

bool Ours(std::uint8_t option) {
  return option == t::kEcho || option == t::kSuppressGoAhead || option == t::kCharset;
}
bool His(std::uint8_t option) { return option == t::kTerminalType || option == t::kWindowSize; }

void CheckReplies(const std::string& replies) {
  std::set<std::pair<std::uint8_t, std::uint8_t>> refusals;
  std::set<std::uint8_t> requests;
  std::uint8_t lastOfOurs[256] = {}, lastOfHis[256] = {};
  for (std::size_t i = 0; i < replies.size();) {
    Check(replies.size() - i >= 3);
    Check(static_cast<std::uint8_t>(replies[i]) == t::kIac);
    auto verb = static_cast<std::uint8_t>(replies[i + 1]);
    auto option = static_cast<std::uint8_t>(replies[i + 2]);
    if (verb == t::kSb) {
      // Only the two requests, each once, each ended by IAC SE.
      Check((option == t::kTerminalType || option == t::kCharset) &&
            requests.insert(option).second);
      const std::size_t end = replies.find("\xff\xf0", i + 3);
      Check(end != std::string::npos);
      i = end + 2;
      continue;
    }
    i += 3;
    Check(verb >= t::kWill);
    const bool mine = verb == t::kWill || verb == t::kWont;
    if ((mine && !Ours(option)) || (!mine && !His(option))) {
      Check(verb == t::kWont || verb == t::kDont);
      Check(refusals.insert({verb, option}).second);
      continue;
    }
    std::uint8_t& last = mine ? lastOfOurs[option] : lastOfHis[option];
    Check(last != verb);
    last = verb;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 1) return 0;
  // The first byte says how many cut points follow.
  std::size_t cutCount = bytes[0] % 8;
  if (size < 1 + cutCount) return 0;
  std::string in(reinterpret_cast<const char*>(bytes) + 1 + cutCount, size - 1 - cutCount);
  std::set<std::size_t> cutSet;
  for (std::size_t i = 0; i < cutCount; ++i)
    cutSet.insert(in.empty() ? 0 : bytes[1 + i] % (in.size() + 1));
  std::vector<std::size_t> cuts(cutSet.begin(), cutSet.end());

  Result whole = Decode(in, {});
  Result split = Decode(in, cuts);
  Check(whole.data == split.data);
  Check(whole.replies == split.replies);

  // Every 255 in the data came from an IAC IAC pair.
  Check(Count(whole.data, t::kIac) * 2 <= Count(in, t::kIac));
  Check(whole.data.size() <= in.size());
  CheckReplies(whole.replies);
  Check(whole.replies.size() <= in.size() + TelnetCodec::OneTimeRequests());

  // What the door sends decodes back to itself, CRs aside (CR LF and CR NUL
  // are one CR on the wire).
  std::string text;
  for (char c : whole.data)
    if (c != '\r') text += c;
  std::string wire;
  TelnetCodec::Encode(text, wire);
  Result back = Decode(wire, {});
  Check(back.data == text);
  Check(back.replies.empty());
  return 0;
}
