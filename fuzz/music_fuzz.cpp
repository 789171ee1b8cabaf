// ANSI music from a caller's screen: any text parses into notes of sane
// frequency and length, and never hangs.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/codecs/music.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view music(reinterpret_cast<const char*>(data), size);
  for (const auto& note : doorkit::ParseMusic(music)) {
    if (!std::isfinite(note.frequencyHz) || !std::isfinite(note.durationMs)) std::abort();
    if (note.frequencyHz < 0 || note.durationMs < 0) std::abort();
  }
  return 0;
}
