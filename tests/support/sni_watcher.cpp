// A StatusNotifierWatcher of a test's own, on the session bus of DBUS_SESSION_BUS_ADDRESS:
// it owns org.kde.StatusNotifierWatcher, serves /StatusNotifierWatcher and says a host is
// registered, which is all Qt 6 asks before it chooses its D-Bus tray icon. It reports on
// stdout, one line each:
//   ready                          the name is owned: start the program under test now
//   registered <service> <sender>  RegisterStatusNotifierItem(service) from sender
//   unregistered <service>         the item's sender left the bus
// It ends when its stdin closes (or at SIGTERM).
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char *kName = "org.kde.StatusNotifierWatcher";
constexpr const char *kPath = "/StatusNotifierWatcher";
constexpr const char *kInterface = "org.kde.StatusNotifierWatcher";

struct Watcher {
  sd_bus *bus = nullptr;
  // (item as announced: "<service><path>" or the service alone, the sender's unique name)
  std::vector<std::pair<std::string, std::string>> items;
};

void Report(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

int RegisterItem(sd_bus_message *call, void *data, sd_bus_error *) {
  auto &watcher = *static_cast<Watcher *>(data);
  const char *argument = nullptr;
  int rc = sd_bus_message_read(call, "s", &argument);
  if (rc < 0) return rc;
  const std::string sender = sd_bus_message_get_sender(call);
  // A path alone means that path on the sender's connection; a name means that service
  // at /StatusNotifierItem.
  const std::string item = argument[0] == '/' ? sender + argument : std::string(argument);
  watcher.items.emplace_back(item, sender);
  Report("registered " + item + " " + sender);
  rc = sd_bus_reply_method_return(call, "");
  if (rc < 0) return rc;
  sd_bus_emit_signal(watcher.bus, kPath, kInterface, "StatusNotifierItemRegistered", "s",
                     item.c_str());
  return sd_bus_emit_properties_changed(watcher.bus, kPath, kInterface,
                                        "RegisteredStatusNotifierItems", nullptr);
}

int RegisterHost(sd_bus_message *call, void *, sd_bus_error *) {
  return sd_bus_reply_method_return(call, "");
}

int Items(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply, void *data,
          sd_bus_error *) {
  auto &watcher = *static_cast<Watcher *>(data);
  int rc = sd_bus_message_open_container(reply, 'a', "s");
  for (const auto &[item, sender] : watcher.items)
    if (rc >= 0) rc = sd_bus_message_append(reply, "s", item.c_str());
  return rc < 0 ? rc : sd_bus_message_close_container(reply);
}

int True(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply, void *,
         sd_bus_error *) {
  return sd_bus_message_append(reply, "b", 1);
}

int Zero(sd_bus *, const char *, const char *, const char *, sd_bus_message *reply, void *,
         sd_bus_error *) {
  return sd_bus_message_append(reply, "i", 0);
}

// NameOwnerChanged(name, old, "") for an item's sender: the item is gone.
int NameLost(sd_bus_message *signal, void *data, sd_bus_error *) {
  auto &watcher = *static_cast<Watcher *>(data);
  const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
  if (sd_bus_message_read(signal, "sss", &name, &oldOwner, &newOwner) < 0 || *newOwner) return 0;
  for (auto it = watcher.items.begin(); it != watcher.items.end();) {
    if (it->second == name) {
      Report("unregistered " + it->first);
      sd_bus_emit_signal(watcher.bus, kPath, kInterface, "StatusNotifierItemUnregistered", "s",
                         it->first.c_str());
      it = watcher.items.erase(it);
    } else {
      ++it;
    }
  }
  return 0;
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", RegisterItem, 0),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", RegisterHost, 0),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", Items, 0,
                    SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ProtocolVersion", "i", Zero, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierItemUnregistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
    SD_BUS_SIGNAL("StatusNotifierHostUnregistered", "", 0),
    SD_BUS_VTABLE_END};

}  // namespace

int main() {
  Watcher watcher;
  if (sd_bus_open_user(&watcher.bus) < 0) {
    std::fprintf(stderr, "sni_watcher: no session bus\n");
    return 1;
  }
  if (sd_bus_add_object_vtable(watcher.bus, nullptr, kPath, kInterface, kVtable, &watcher) < 0 ||
      sd_bus_match_signal(watcher.bus, nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus", "NameOwnerChanged", NameLost, &watcher) < 0 ||
      sd_bus_request_name(watcher.bus, kName, 0) < 0) {
    std::fprintf(stderr, "sni_watcher: cannot serve %s\n", kName);
    return 1;
  }
  Report("ready");
  for (;;) {
    int rc;
    while ((rc = sd_bus_process(watcher.bus, nullptr)) > 0) {
    }
    if (rc < 0) break;
    pollfd fds[2] = {
        {sd_bus_get_fd(watcher.bus), static_cast<short>(sd_bus_get_events(watcher.bus)), 0},
        {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) break;
    if (fds[1].revents) {
      char buffer[256];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;  // stdin closed: end
    }
  }
  sd_bus_flush_close_unref(watcher.bus);
  return 0;
}
