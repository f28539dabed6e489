// The session bus as kvgamma's adapters use it: no method call waits longer than
// kBusCallTimeout for a peer, and closing waits as little for the bus to take what is
// queued, so that a stopped or hung service never holds kvgamma's loop or its end.
#pragma once

#include <systemd/sd-bus.h>

#include <chrono>

namespace kv::desktop {

// Far above what a service that runs answers in, well under what a user waits for.
inline constexpr std::chrono::milliseconds kBusCallTimeout{250};

// The user's session bus with every method call bounded by kBusCallTimeout; null when
// there is none.
sd_bus *OpenBoundedUserBus();
// Writes what is queued, for kBusCallTimeout at most, then closes the connection and
// drops the reference. Null is left alone.
void FlushCloseUnref(sd_bus *bus);

}  // namespace kv::desktop
