#pragma once
// Why the set-up program stops before its work is done; main shows the text
// and ends with exit code 1.
#include <stdexcept>

namespace ws41cfg {

struct SetupError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace ws41cfg
