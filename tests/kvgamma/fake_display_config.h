// mutter's org.gnome.Mutter.DisplayConfig as a test makes it answer, on a session bus of
// the test's: one CRTC (id 0) driving one output ("Virtual-1"), whose GetCrtcGamma
// answers identity ramps of the size given, whatever the size. Served from a thread of its
// own until the object goes.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

namespace kv::test {

class FakeDisplayConfig {
 public:
  // Connects to the bus at `address`, takes mutter's name and serves it; throws when it
  // cannot.
  FakeDisplayConfig(const std::string &address, std::size_t gammaSize);
  ~FakeDisplayConfig();
  FakeDisplayConfig(const FakeDisplayConfig &) = delete;
  FakeDisplayConfig &operator=(const FakeDisplayConfig &) = delete;

 private:
  struct Bus;
  void Serve(Bus *bus);

  std::size_t gammaSize_;
  std::atomic<bool> stop_{false};
  std::thread server_;
};

}  // namespace kv::test
