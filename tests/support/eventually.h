#pragma once
// Waits for a condition of a real process's doing, polling it; never a
// timing assertion, only an upper bound on how long to wait.
#include <chrono>
#include <functional>
#include <thread>

namespace doorkit::testing {

inline bool Eventually(const std::function<bool()>& condition, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace doorkit::testing
