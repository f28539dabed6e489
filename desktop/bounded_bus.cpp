#include "desktop/bounded_bus.h"

#include <cstdint>

namespace kv::desktop {

sd_bus *OpenBoundedUserBus() {
  sd_bus *bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  const auto timeout = std::chrono::duration_cast<std::chrono::microseconds>(kBusCallTimeout);
  sd_bus_set_method_call_timeout(bus, static_cast<std::uint64_t>(timeout.count()));
  return bus;
}

void FlushCloseUnref(sd_bus *bus) {
  if (bus == nullptr) return;
  const auto deadline = std::chrono::steady_clock::now() + kBusCallTimeout;
  std::uint64_t queued = 0;
  while (sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || sd_bus_process(bus, nullptr) < 0 ||
        sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0)
      break;
  }
  sd_bus_close_unref(bus);
}

}  // namespace kv::desktop
