#pragma once
#include <cstdint>

namespace doorkit {

// The colour pair of the last SetColor request; a repeat sends nothing.
struct ColorCache {
  std::int16_t Foreground = 0;
  std::int16_t Background = 0;
};

}  // namespace doorkit
