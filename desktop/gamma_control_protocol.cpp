// The interfaces of the gamma control protocol, as wayland-scanner writes them in C: the
// same tables serve the client (wayland_gamma.cpp) and a compositor (the tests'). Declared
// extern with C linkage first, so that the definitions that follow are exported ones (a
// const at namespace scope would be internal in C++). Their request to be hidden from
// other shared objects comes after those declarations, where C++ ignores it: harmless in
// a static library.
#include <wayland-util.h>

#pragma GCC diagnostic ignored "-Wattributes"
extern "C" {
extern const struct wl_interface zwlr_gamma_control_manager_v1_interface;
extern const struct wl_interface zwlr_gamma_control_v1_interface;
#include "wlr-gamma-control-unstable-v1-protocol.c"
}
