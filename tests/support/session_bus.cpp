/*
 * Starts dbus-daemon with its files in a temporary folder and takes the bus address from the first
 * line it prints. That address and folder then make up the environment of each program put on the
 * bus, including the busctl runs that read properties.
 */
#include "tests/support/session_bus.h"

#include <sys/stat.h>

#include <chrono>
#include <stdexcept>

namespace kv::test {

SessionBus::SessionBus() {
  ::chmod(home_.path().c_str(), 0700);
  // With --nofork the daemon stays the child itself, so ending the child ends the bus; the address
  // goes to descriptor 1, where ReadLine picks it up.
  daemon_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
      EnvironmentWith({{"HOME", home_.path().c_str()},
                       {"XDG_CONFIG_HOME", configHome_.c_str()},
                       {"XDG_RUNTIME_DIR", home_.path().c_str()}}),
      ChildErrors::kDiscarded);
  const std::optional<std::string> address = daemon_->ReadLine(std::chrono::seconds(20));
  if (!address || address->empty()) throw std::runtime_error("dbus-daemon did not start");
  address_ = *address;
}

// Members go in reverse order of declaration, so the daemon ends before its home folder is
// removed.
SessionBus::~SessionBus() = default;  // SIGKILL to the daemon

std::vector<std::string> SessionBus::Env(const EnvironmentChanges &more) const {
  EnvironmentChanges changes{{"DBUS_SESSION_BUS_ADDRESS", address_.c_str()},
                             {"HOME", home_.path().c_str()},
                             {"XDG_CONFIG_HOME", configHome_.c_str()},
                             {"XDG_RUNTIME_DIR", home_.path().c_str()},
                             {"DISPLAY", nullptr},
                             {"WAYLAND_DISPLAY", nullptr}};
  // The caller's changes are appended after the session's own.
  changes.insert(changes.end(), more.begin(), more.end());
  return EnvironmentWith(changes);
}

std::string SessionBus::Property(const std::string &service, const std::string &path,
                                 const std::string &interface, const std::string &name) const {
  const ProgramResult result = RunProgram(
      {PathOf("busctl"), "--user", "get-property", service, path, interface, name}, Env());
  // Output "u 6500\n" becomes "u 6500"; a failed run gives an empty string.
  std::string value = result.exitCode == 0 ? result.out : "";
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

}  // namespace kv::test
