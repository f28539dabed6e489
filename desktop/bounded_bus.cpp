/*
 * Opens, flushes and closes user bus connections within time limits, and builds the match rule for
 * one name's owner changes.
 */
#include "desktop/bounded_bus.h"

#include <cstdint>

namespace kv::desktop {

sd_bus *OpenBoundedUserBus(std::chrono::milliseconds timeout) {
  sd_bus *bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  // sd-bus counts in microseconds: 250 ms becomes 250000.
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout);
  sd_bus_set_method_call_timeout(bus, static_cast<std::uint64_t>(micros.count()));
  return bus;
}

std::string NameOwnerChangedRule(std::string_view name) {
  return "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
         "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
         std::string(name) + "'";
}

bool FlushWithin(sd_bus *bus, std::chrono::milliseconds timeout) {
  // One fixed deadline, so repeated rounds share the timeout instead of restarting it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::uint64_t queued = 0;
  while (sd_bus_get_n_queued_write(bus, &queued) >= 0 && queued > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        deadline - std::chrono::steady_clock::now());
    // Processing writes queued data but may also dispatch an incoming message to its handlers. A
    // wait that times out is no error; the next round finds no time left.
    if (left.count() <= 0 || sd_bus_process(bus, nullptr) < 0 ||
        sd_bus_wait(bus, static_cast<std::uint64_t>(left.count())) < 0)
      return false;
  }
  return queued == 0;
}

void FlushCloseUnref(sd_bus *bus, std::chrono::milliseconds timeout) {
  if (bus == nullptr) return;
  // The result is ignored: the connection closes even if messages remain unsent.
  FlushWithin(bus, timeout);
  sd_bus_close_unref(bus);
}

}  // namespace kv::desktop
