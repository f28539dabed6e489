// The session bus as kvgamma's adapters use it: no method call waits longer than a bound
// (kBusCallTimeout unless an adapter gives its own) for a peer, and flushing and closing
// wait as little for the bus to take what is queued, so that a stopped or hung service
// never holds kvgamma's loop or its end.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>
#include <string>
#include <string_view>

namespace kv::desktop {

// Far above what a service that runs answers in, well under what a user waits for.
inline constexpr std::chrono::milliseconds kBusCallTimeout{250};

// The user's session bus with every method call bounded by `timeout`; null when there is
// none.
sd_bus *OpenBoundedUserBus(std::chrono::milliseconds timeout = kBusCallTimeout);
// The match rule for the bus's NameOwnerChanged of this one well-known name, so that other
// clients coming and going never wake the connection. The name is the caller's constant.
std::string NameOwnerChangedRule(std::string_view name);
// Writes what is queued, for `timeout` at most; false when the bus has not taken it all.
bool FlushWithin(sd_bus *bus, std::chrono::milliseconds timeout = kBusCallTimeout);
// Writes what is queued, for `timeout` at most, then closes the connection and drops the
// reference. Null is left alone.
void FlushCloseUnref(sd_bus *bus, std::chrono::milliseconds timeout = kBusCallTimeout);

}  // namespace kv::desktop
