/*
 * Speaks to KWin over one bus connection that the constructor opens and Impl's destructor closes.
 * The constructor settles which of the two interfaces is served; the inhibition and the property
 * reads go to that one and send nothing without it. Change signals and name requests need only the
 * connection. The cookie kept from an inhibition both marks it as held and is what ends it.
 */
#include "desktop/kde_night_color.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>

#include "desktop/bounded_bus.h"

namespace kv::desktop {
namespace {

// Where Night Color leaves the screen while it does not run.
constexpr std::uint32_t kNeutralKelvin = 6500;

// How long KWin is waited for: a call that takes longer fails, and a bus that reads
// nothing is waited for no longer to take what was sent, so that a KWin that stops
// answering never holds up kvgamma's loop or its end.
constexpr std::chrono::milliseconds kLongestCall{400};

}  // namespace

struct KdeNightColor::Impl {
  sd_bus *bus = nullptr;
  Object served{};
  ~Impl() { FlushCloseUnref(bus, kLongestCall); }
};

KdeNightColor::KdeNightColor() : impl_(std::make_unique<Impl>()) {
  impl_->bus = OpenBoundedUserBus(kLongestCall);
  if (impl_->bus == nullptr) return;
  // The first object that reports itself available wins; a failed call and an answer of false both
  // move on to the next. With neither, present_ ends false and served stays empty.
  for (const Object &interface : kObjects) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int available = 0;
    present_ =
        sd_bus_get_property_trivial(impl_->bus, kService, interface.path, interface.interface,
                                    "available", &error, 'b', &available) >= 0 &&
        available != 0;
    sd_bus_error_free(&error);
    if (present_) {
      impl_->served = interface;
      return;
    }
  }
}

// Runs before impl_ is destroyed, so the bus is still open for the call.
KdeNightColor::~KdeNightColor() { Uninhibit(); }

// Asks for nothing while a cookie is held: a second call returns true without a new request, so
// one Uninhibit is enough.
bool KdeNightColor::Inhibit() {
  if (!present_ || cookie_) return cookie_.has_value();
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = nullptr;
  std::uint32_t cookie = 0;
  if (sd_bus_call_method(impl_->bus, kService, impl_->served.path, impl_->served.interface,
                         "inhibit", &error, &reply, "") >= 0 &&
      sd_bus_message_read(reply, "u", &cookie) >= 0)
    cookie_ = cookie;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return cookie_.has_value();
}

void KdeNightColor::Uninhibit() {
  if (!cookie_) return;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_call_method(impl_->bus, kService, impl_->served.path, impl_->served.interface, "uninhibit",
                     &error, nullptr, "u", *cookie_);
  sd_bus_error_free(&error);
  // Dropped whatever the call answered, so a later Inhibit asks anew.
  cookie_.reset();
}

// Sends a dictionary with one entry, the group, whose value is an array of byte strings. Keys
// "Active" and "Mode" go as arrays of 6 and 4 bytes, without a terminating null. After the first
// failure `built` skips the remaining steps, and the message is released either way.
bool KdeNightColor::NotifyConfigChanged(const std::string &group,
                                        const std::vector<std::string> &keys) {
  if (impl_->bus == nullptr) return false;
  sd_bus_message *signal = nullptr;
  bool built = sd_bus_message_new_signal(impl_->bus, &signal, "/kwinrc", "org.kde.kconfig.notify",
                                         "ConfigChanged") >= 0 &&
               sd_bus_message_open_container(signal, 'a', "{saay}") >= 0 &&
               sd_bus_message_open_container(signal, 'e', "saay") >= 0 &&
               sd_bus_message_append(signal, "s", group.c_str()) >= 0 &&
               sd_bus_message_open_container(signal, 'a', "ay") >= 0;
  for (const std::string &key : keys)
    built = built && sd_bus_message_append_array(signal, 'y', key.data(), key.size()) >= 0;
  built = built && sd_bus_message_close_container(signal) >= 0 &&
          sd_bus_message_close_container(signal) >= 0 &&
          sd_bus_message_close_container(signal) >= 0 &&
          sd_bus_send(impl_->bus, signal, nullptr) >= 0 && FlushWithin(impl_->bus, kLongestCall);
  sd_bus_message_unref(signal);
  return built;
}

std::optional<unsigned> KdeNightColor::TargetTemperature() const {
  if (!present_) return std::nullopt;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int running = 0;
  // Stays 6500 when running is 0: with a target of 4500 the result is 6500 while stopped and 4500
  // while running.
  std::uint32_t kelvin = kNeutralKelvin;
  // Its target holds the configured temperature also while it does not run.
  const bool read =
      sd_bus_get_property_trivial(impl_->bus, kService, impl_->served.path, impl_->served.interface,
                                  "running", &error, 'b', &running) >= 0 &&
      (running == 0 || sd_bus_get_property_trivial(impl_->bus, kService, impl_->served.path,
                                                   impl_->served.interface, "targetTemperature",
                                                   &error, 'u', &kelvin) >= 0);
  sd_bus_error_free(&error);
  return read ? std::optional<unsigned>(kelvin) : std::nullopt;
}

// False also covers a KWin that is absent or did not answer.
bool KdeNightColor::InhibitedByAnyone() const {
  if (!present_) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  int inhibited = 0;
  const bool read =
      sd_bus_get_property_trivial(impl_->bus, kService, impl_->served.path, impl_->served.interface,
                                  "inhibited", &error, 'b', &inhibited) >= 0;
  sd_bus_error_free(&error);
  return read && inhibited != 0;
}

// Flag 0 neither queues for the name nor replaces its owner.
bool KdeNightColor::TakeName(const char *name) {
  return impl_->bus != nullptr && sd_bus_request_name(impl_->bus, name, 0) >= 0;
}

}  // namespace kv::desktop
