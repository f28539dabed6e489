// Hearing of services on the session bus without asking them: a well-known name that gets
// a new owner or loses one, and PropertiesChanged of an object of a service. One
// connection that only listens, whose descriptor goes into the caller's poll(): nothing
// wakes it but a signal it asked for.
#pragma once

#include <list>
#include <memory>
#include <set>
#include <string>

namespace kv::desktop {

class SessionBusWatch {
 public:
  // Connects to the session bus; without one, fd() is -1 and nothing is heard.
  SessionBusWatch();
  ~SessionBusWatch();
  SessionBusWatch(const SessionBusWatch &) = delete;
  SessionBusWatch &operator=(const SessionBusWatch &) = delete;

  // Hears when this well-known name comes, goes or moves to another connection.
  void WatchOwner(const std::string &name);
  // Hears when properties of `interface` at `path` change, as sent by `service`: only
  // `property`, unless it is empty.
  void WatchProperties(const std::string &service, const std::string &path,
                       const std::string &interface, const std::string &property = "");

  // For poll(); -1 without a connection, also once the bus has closed it.
  int fd() const;

  struct Heard {
    std::set<std::string> owners;      // names whose owner changed
    std::set<std::string> properties;  // services whose watched properties changed
  };
  // What came since the last call; reads all the bus has sent.
  Heard Take();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::desktop
