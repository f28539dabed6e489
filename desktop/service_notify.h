// Telling the service manager that a service has started: systemd's readiness message
// ("READY=1") through libsystemd, on the socket that it names in NOTIFY_SOCKET. Without
// that variable (not started as a notify service) nothing is sent.
#pragma once

namespace kv::desktop {

// False only when NOTIFY_SOCKET is set and the message could not be sent.
bool NotifyServiceReady();

}  // namespace kv::desktop
