/*
 * Reads and sets one boolean property of the daemon over a bounded user bus connection held by
 * Impl; without a connection both calls fail at once, and a failed read gives none.
 */
#include "desktop/gnome_night_light.h"

#include "desktop/bounded_bus.h"

namespace kv::desktop {

struct GnomeNightLight::Impl {
  sd_bus *bus = nullptr;
  ~Impl() { FlushCloseUnref(bus); }
};

GnomeNightLight::GnomeNightLight() : impl_(std::make_unique<Impl>()) {
  impl_->bus = OpenBoundedUserBus();
  // Any successful read counts as present, even one that answers false.
  present_ = DisabledUntilTomorrow().has_value();
}

GnomeNightLight::~GnomeNightLight() = default;

std::optional<bool> GnomeNightLight::DisabledUntilTomorrow() {
  if (impl_->bus == nullptr) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // sd-bus stores a 'b' as an int, so a bool here would be overrun.
  int disabled = 0;
  const int rc = sd_bus_get_property_trivial(impl_->bus, kService, kPath, kInterface,
                                             kDisabledProperty, &error, 'b', &disabled);
  sd_bus_error_free(&error);
  if (rc < 0) return std::nullopt;
  return disabled != 0;
}

bool GnomeNightLight::SetDisabledUntilTomorrow(bool disabled) {
  if (impl_->bus == nullptr) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int rc = sd_bus_set_property(impl_->bus, kService, kPath, kInterface, kDisabledProperty,
                                     &error, "b", static_cast<int>(disabled));
  sd_bus_error_free(&error);
  return rc >= 0;
}

}  // namespace kv::desktop
