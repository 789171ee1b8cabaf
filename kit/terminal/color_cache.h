#pragma once
#include <cstdint>

namespace doorkit {

// The colour pair of the last SetColor request; a repeat sends nothing.
// Known is false until the call's first request, and again once the caller's
// colour cannot be told from the pair (a blinking repaint): the next request
// is then sent whatever it asks for.
struct ColorCache {
  std::int16_t Foreground = 0;
  std::int16_t Background = 0;
  bool Known = false;
};

}  // namespace doorkit
