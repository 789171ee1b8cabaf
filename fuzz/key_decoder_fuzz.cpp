// The sysop's terminal input: whatever arrives, split anywhere, decodes to
// the same keys, each a byte or byte 0 and a scan code.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kit/codecs/key_decoder.h"

namespace {

std::vector<std::string> Decode(std::string_view bytes, std::size_t split) {
  doorkit::KeyDecoder decoder;
  std::vector<std::string> keys;
  auto drain = [&] {
    while (auto key = decoder.TakeKey()) keys.push_back(*key);
  };
  decoder.Feed(bytes.substr(0, split), 0);
  drain();
  decoder.Feed(bytes.substr(split), 0);
  drain();
  decoder.Expire(1000000);
  drain();
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> whole = Decode(bytes, bytes.size());
  const std::vector<std::string> split = Decode(bytes, data[0] % (bytes.size() + 1));
  if (whole != split) std::abort();
  for (const auto& key : whole) {
    if (key.empty() || key.size() > 2) std::abort();
    if (key.size() == 2 && key[0] != '\0') std::abort();
  }
  return 0;
}
