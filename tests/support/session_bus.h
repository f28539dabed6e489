// A private session bus for a test (dbus-daemon), whose services (dconf) keep their files
// in a folder of the test's: HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR of the bus and of
// the programs started on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

class SessionBus {
 public:
  // Starts dbus-daemon; throws when it does not start within 20 seconds.
  SessionBus();
  ~SessionBus();  // stops it

  SessionBus(const SessionBus &) = delete;
  SessionBus &operator=(const SessionBus &) = delete;

  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string &address() const { return address_; }
  const TempDir &home() const { return home_; }
  // The environment of a program on this bus, without DISPLAY or WAYLAND_DISPLAY; plus
  // the given changes.
  std::vector<std::string> Env(const EnvironmentChanges &more = {}) const;
  // A property as busctl shows it ("u 6500", "b true"); empty when it cannot be read.
  std::string Property(const std::string &service, const std::string &path,
                       const std::string &interface, const std::string &name) const;

 private:
  TempDir home_;
  const std::string configHome_ = home_ / ".config";
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace kv::test
