#include "desktop/kde_night_color.h"

#include <systemd/sd-bus.h>

namespace kv::desktop {
namespace {

constexpr char kService[] = "org.kde.KWin";
constexpr char kPath[] = "/ColorCorrect";
constexpr char kInterface[] = "org.kde.kwin.ColorCorrect";

}  // namespace

struct KdeNightColor::Impl {
  sd_bus *bus = nullptr;
  ~Impl() { sd_bus_flush_close_unref(bus); }
};

KdeNightColor::KdeNightColor() : impl_(std::make_unique<Impl>()) {
  if (sd_bus_open_user(&impl_->bus) < 0) {
    impl_->bus = nullptr;
    return;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int available = 0;
  present_ = sd_bus_get_property_trivial(impl_->bus, kService, kPath, kInterface, "available",
                                         &error, 'b', &available) >= 0 &&
             available != 0;
  sd_bus_error_free(&error);
}

KdeNightColor::~KdeNightColor() { Uninhibit(); }

bool KdeNightColor::Inhibit() {
  if (!present_ || cookie_) return cookie_.has_value();
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = nullptr;
  std::uint32_t cookie = 0;
  if (sd_bus_call_method(impl_->bus, kService, kPath, kInterface, "inhibit", &error, &reply, "") >=
          0 &&
      sd_bus_message_read(reply, "u", &cookie) >= 0)
    cookie_ = cookie;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return cookie_.has_value();
}

void KdeNightColor::Uninhibit() {
  if (!cookie_) return;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_call_method(impl_->bus, kService, kPath, kInterface, "uninhibit", &error, nullptr, "u",
                     *cookie_);
  sd_bus_error_free(&error);
  cookie_.reset();
}

}  // namespace kv::desktop
