// Polling for something another process does: true as soon as `done` holds, false when
// it still does not once the time is up.
#pragma once

#include <chrono>
#include <thread>

namespace kv::test {

template <typename Done>
bool Eventually(const Done &done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kv::test
