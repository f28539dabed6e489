#include "desktop/service_notify.h"

#include <systemd/sd-daemon.h>

namespace kv::desktop {

// sd_notify answers 0 when NOTIFY_SOCKET is not set, and a negative errno when sending failed.
bool NotifyServiceReady() { return sd_notify(0, "READY=1") >= 0; }

}  // namespace kv::desktop
