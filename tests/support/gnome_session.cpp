#include "tests/support/gnome_session.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace kv::test {

std::string GnomeSession::Unavailable() {
  for (const char *program : {"mutter", "dbus-daemon", "busctl"})
    if (!OnPath(program)) return std::string(program) + " is not installed";
  return "";
}

GnomeSession::GnomeSession(const std::string &display) {
  Start({"mutter", "--x11", "--replace"},
        {{"DISPLAY", display.c_str()}, {"WAYLAND_DISPLAY", nullptr}, {"XDG_SESSION_TYPE", "x11"}});
}

GnomeSession::GnomeSession(const HeadlessWayland &wayland) {
  Start({"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor", "1280x720",
         "--wayland-display", wayland.socket},
        {{"DISPLAY", nullptr},
         {"XDG_RUNTIME_DIR", wayland.runtimeDir.c_str()},
         {"HOME", wayland.runtimeDir.c_str()},
         {"XDG_SESSION_TYPE", "wayland"}});
}

void GnomeSession::Start(const std::vector<std::string> &mutterArgs,
                         const EnvironmentChanges &changes) {
  bus_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
      EnvironmentWith({}), ChildErrors::kDiscarded);
  const std::optional<std::string> address = bus_->ReadLine(std::chrono::seconds(20));
  if (!address || address->empty()) throw std::runtime_error("dbus-daemon did not start");
  busAddress_ = *address;
  EnvironmentChanges all{{"DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str()}};
  all.insert(all.end(), changes.begin(), changes.end());
  const std::vector<std::string> env = EnvironmentWith(all);
  mutter_ = std::make_unique<ChildProcess>(mutterArgs, env, ChildErrors::kDiscarded);
  // DisplayConfig answers once mutter has read its monitors.
  const std::vector<std::string> ask{PathOf("busctl"),
                                     "--user",
                                     "call",
                                     "org.gnome.Mutter.DisplayConfig",
                                     "/org/gnome/Mutter/DisplayConfig",
                                     "org.gnome.Mutter.DisplayConfig",
                                     "GetResources"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (RunProgram(ask, env).exitCode != 0) {
    if (std::chrono::steady_clock::now() > deadline || !mutterRunning())
      throw std::runtime_error("mutter did not serve DisplayConfig");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Alive, not a zombie: the state letter after the name in /proc/<pid>/stat.
bool GnomeSession::mutterRunning() const {
  if (mutter_ == nullptr || !mutter_->running()) return false;
  std::ifstream stat("/proc/" + std::to_string(mutter_->pid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

GnomeSession::~GnomeSession() {
  mutter_.reset();  // SIGKILL: nothing of it is worth a clean end
  bus_.reset();
}

}  // namespace kv::test
