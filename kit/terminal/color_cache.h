#pragma once
#include <cstdint>

namespace doorkit {

/// The colour pair of the last SetColor request; a repeat sends nothing.
/// Known is false until the call's first request, and again once the caller's
/// colour cannot be told from the pair (a blinking repaint): the next request
/// is then sent whatever it asks for.
struct ColorCache {
  std::int16_t Foreground = 0;  ///< 0-15
  std::int16_t Background = 0;  ///< 0-7
  bool Known = false;           ///< the pair is the caller's colour
};

}  // namespace doorkit
