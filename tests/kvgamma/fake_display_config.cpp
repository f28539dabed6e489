/*
 * Answers two display-configuration calls on a D-Bus session bus with canned replies, so that a
 * client under test sees one small fixed screen. The constructor sets up the connection, object
 * and name, then hands the connection to a thread that loops in Serve and runs the handlers. Only
 * the gamma size varies, and it reaches its handler as the vtable's user data.
 */
#include "tests/kvgamma/fake_display_config.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kv::test {
namespace {

constexpr char kName[] = "org.gnome.Mutter.DisplayConfig";
constexpr char kPath[] = "/org/gnome/Mutter/DisplayConfig";

// GetResources: serial 1; CRTC 0 at 1024x768; output 0 "Virtual-1" driven by CRTC 0; no
// modes; the screen's largest size.
int GetResources(sd_bus_message *call, void *, sd_bus_error *) {
  sd_bus_message *reply = nullptr;
  int rc = sd_bus_message_new_method_return(call, &reply);
  if (rc >= 0)
    rc = sd_bus_message_append(reply, "ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii", 1u, 1, 0u,
                               std::int64_t{0}, 0, 0, 1024, 768, 0, 0u, 0, 0, 1, 0u,
                               std::int64_t{0}, 0, 1, 0u, "Virtual-1", 0, 0, 0, 0, 1024, 768);
  if (rc >= 0) rc = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return rc;
}

// The call's serial and CRTC id are not read, so every CRTC gets the same ramp.
int GetCrtcGamma(sd_bus_message *call, void *gammaSize, sd_bus_error *) {
  const std::size_t size = *static_cast<const std::size_t *>(gammaSize);
  std::vector<std::uint16_t> levels(size);
  // With 256 entries the step is 257 and entry 255 is 65535; a single entry is 0, its divisor held
  // at 1.
  for (std::size_t k = 0; k < size; ++k)
    levels[k] = static_cast<std::uint16_t>(k * 65535 / (size > 1 ? size - 1 : 1));
  sd_bus_message *reply = nullptr;
  int rc = sd_bus_message_new_method_return(call, &reply);
  for (int channel = 0; channel < 3 && rc >= 0; ++channel)
    rc = sd_bus_message_append_array(reply, 'q', levels.data(), size * sizeof(std::uint16_t));
  if (rc >= 0) rc = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return rc;
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetResources", "", "ua(uxiiiiiuaua{sv})a(uxiausauaua{sv})a(uxuudu)ii",
                  GetResources, 0),
    SD_BUS_METHOD("GetCrtcGamma", "uu", "aqaqaq", GetCrtcGamma, 0), SD_BUS_VTABLE_END};

}  // namespace

struct FakeDisplayConfig::Bus {
  sd_bus *bus = nullptr;
  sd_bus_slot *object = nullptr;
  // Both calls accept null, so a constructor that throws half-way still cleans up.
  ~Bus() {
    sd_bus_slot_unref(object);
    sd_bus_flush_close_unref(bus);
  }
};

FakeDisplayConfig::FakeDisplayConfig(const std::string &address, std::size_t gammaSize)
    : gammaSize_(gammaSize) {
  auto bus = std::make_unique<Bus>();
  // The name comes last: whoever sees it owned finds the object already served.
  if (sd_bus_new(&bus->bus) < 0 || sd_bus_set_address(bus->bus, address.c_str()) < 0 ||
      sd_bus_set_bus_client(bus->bus, 1) < 0 || sd_bus_start(bus->bus) < 0 ||
      sd_bus_add_object_vtable(bus->bus, &bus->object, kPath, kName, kVtable, &gammaSize_) < 0 ||
      sd_bus_request_name(bus->bus, kName, 0) < 0)
    throw std::runtime_error("cannot serve DisplayConfig on the test's bus");
  server_ = std::thread([this, served = std::move(bus)] { Serve(served.get()); });
}

// Joining here keeps gammaSize_ and stop_ alive for as long as the thread uses them.
FakeDisplayConfig::~FakeDisplayConfig() {
  stop_ = true;
  server_.join();
}

void FakeDisplayConfig::Serve(Bus *bus) {
  while (!stop_) {
    if (sd_bus_process(bus->bus, nullptr) > 0) continue;
    // Waits at most 50 ms, which bounds how late stop_ is noticed.
    sd_bus_wait(bus->bus, 50'000);
  }
}

}  // namespace kv::test
