#include "desktop/session_bus_watch.h"

#include "desktop/bounded_bus.h"

#include <utility>

namespace kv::desktop {

struct SessionBusWatch::Impl {
  // A match's slot and what its signal is heard as.
  struct Match {
    enum class Kind { kOwner, kProperties } kind;
    std::string name;      // the well-known name or the service
    std::string property;  // the one property heard of; empty: any
    Impl *impl;
    sd_bus_slot *slot = nullptr;
  };

  sd_bus *bus = nullptr;
  std::list<Match> matches;  // stable addresses for the callbacks
  Heard heard;

  ~Impl() {
    for (Match &match : matches) sd_bus_slot_unref(match.slot);
    FlushCloseUnref(bus);
  }

  static int OnSignal(sd_bus_message *message, void *data, sd_bus_error *) {
    Match &match = *static_cast<Match *>(data);
    Heard &heard = match.impl->heard;
    if (match.kind == Match::Kind::kOwner)
      heard.owners.insert(match.name);
    else if (match.property.empty() || Names(message, match.property))
      heard.properties.insert(match.name);
    return 0;
  }

  // Whether PropertiesChanged (interface, changed values, invalidated names) names this
  // property; a message that cannot be read is taken as naming it.
  static bool Names(sd_bus_message *message, const std::string &property) {
    const char *name = nullptr;
    if (sd_bus_message_skip(message, "s") < 0 ||
        sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
      return true;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
      if (sd_bus_message_read(message, "s", &name) < 0) return true;
      if (property == name) return true;
      if (sd_bus_message_skip(message, "v") < 0 || sd_bus_message_exit_container(message) < 0)
        return true;
    }
    if (sd_bus_message_exit_container(message) < 0 ||
        sd_bus_message_enter_container(message, 'a', "s") < 0)
      return true;
    while (sd_bus_message_read(message, "s", &name) > 0)
      if (property == name) return true;
    return false;
  }

  void Add(Match::Kind kind, const std::string &name, const std::string &property,
           const std::string &rule) {
    if (bus == nullptr) return;
    Match &match = matches.emplace_back(Match{kind, name, property, this});
    if (sd_bus_add_match(bus, &match.slot, rule.c_str(), &OnSignal, &match) < 0) matches.pop_back();
  }

  void Close() {
    for (Match &match : matches) match.slot = sd_bus_slot_unref(match.slot);
    matches.clear();
    sd_bus_close_unref(bus);
    bus = nullptr;
  }
};

SessionBusWatch::SessionBusWatch() : impl_(std::make_unique<Impl>()) {
  impl_->bus = OpenBoundedUserBus();
}

SessionBusWatch::~SessionBusWatch() = default;

// The names here are the callers' own constants: nothing from outside goes into a rule.
void SessionBusWatch::WatchOwner(const std::string &name) {
  impl_->Add(Impl::Match::Kind::kOwner, name, "", NameOwnerChangedRule(name));
}

void SessionBusWatch::WatchProperties(const std::string &service, const std::string &path,
                                      const std::string &interface, const std::string &property) {
  impl_->Add(Impl::Match::Kind::kProperties, service, property,
             "type='signal',sender='" + service + "',path='" + path +
                 "',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                 "arg0='" +
                 interface + "'");
}

int SessionBusWatch::fd() const { return impl_->bus != nullptr ? sd_bus_get_fd(impl_->bus) : -1; }

SessionBusWatch::Heard SessionBusWatch::Take() {
  if (impl_->bus != nullptr) {
    int processed = 0;
    while ((processed = sd_bus_process(impl_->bus, nullptr)) > 0) {
    }
    // A closed connection would wake poll() for ever: nothing more is heard on it.
    if (processed < 0) impl_->Close();
  }
  return std::exchange(impl_->heard, {});
}

}  // namespace kv::desktop
