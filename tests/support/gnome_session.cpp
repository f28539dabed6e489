/*
 * Runs parts of a GNOME desktop for tests: mutter on an X display or as a headless Wayland
 * compositor, or gsd-color for the night light. The process lives in server_ and gets its
 * environment from bus_, as do the tools that query it, so both sides meet on the same bus.
 * Starting a server includes polling it over D-Bus until it answers, and throws after about 20
 * seconds without success. Night light settings are written before gsd-color starts.
 */
#include "tests/support/gnome_session.h"

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace kv::test {
namespace {

// A full path, since the program lies outside the usual PATH; ChildProcess takes a name with a
// slash as it stands.
constexpr char kGsdColor[] = "/usr/libexec/gsd-color";
constexpr char kColorSchema[] = "org.gnome.settings-daemon.plugins.color";

}  // namespace

// Names the first program missing; an empty text means that the mutter sessions have what they
// need.
std::string GnomeSession::Unavailable() {
  for (const char *program : {"mutter", "dbus-daemon", "busctl"})
    if (!OnPath(program)) return std::string(program) + " is not installed";
  return "";
}

std::string GnomeSession::NightLightUnavailable() {
  for (const char *program : {"dbus-daemon", "busctl", "gsettings", "gdbus"})
    if (!OnPath(program)) return std::string(program) + " is not installed";
  struct stat status {};
  if (::stat(kGsdColor, &status) != 0) return "gsd-color is not installed";
  return "";
}

GnomeSession::GnomeSession(const std::string &display) {
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"mutter", "--x11", "--replace"},
      bus_.Env({{"DISPLAY", display.c_str()}, {"XDG_SESSION_TYPE", "x11"}}),
      ChildErrors::kDiscarded);
  // RunProgram does not search PATH, hence PathOf. A successful GetResources shows that mutter has
  // taken its bus name and answers calls.
  WaitFor({PathOf("busctl"), "--user", "call", "org.gnome.Mutter.DisplayConfig",
           "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "GetResources"});
}

GnomeSession::GnomeSession(const HeadlessWayland &wayland) {
  server_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                               "1280x720", "--wayland-display", wayland.socket},
      bus_.Env({{"XDG_RUNTIME_DIR", wayland.runtimeDir.c_str()}, {"XDG_SESSION_TYPE", "wayland"}}),
      ChildErrors::kDiscarded);
  WaitFor({PathOf("busctl"), "--user", "call", "org.gnome.Mutter.DisplayConfig",
           "/org/gnome/Mutter/DisplayConfig", "org.gnome.Mutter.DisplayConfig", "GetResources"});
}

GnomeSession::GnomeSession(const NightLight &nightLight) : nightLightDisplay_(nightLight.display) {
  const std::string temperature = std::to_string(nightLight.temperature);
  // With the automatic schedule off, equal from and to times stand for a full day, so the night
  // light is active whatever the hour of the test.
  for (const auto &[key, value] : {std::pair{"night-light-enabled", "true"},
                                   {"night-light-schedule-automatic", "false"},
                                   {"night-light-schedule-from", "0.0"},
                                   {"night-light-schedule-to", "0.0"},
                                   {"night-light-temperature", temperature.c_str()}})
    SetColorSetting(key, value);
  // The settings are in place but no gsd-color runs yet; the test calls StartNightLight when it
  // wants one.
  if (!nightLight.startNow) return;
  StartNightLight();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // busctl prints the type before the value, so a temperature of 3500 reads "u 3500". A failed
  // query gives an empty text and keeps the loop going.
  while (NightLightProperty("Temperature") != "u " + temperature) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("gsd-color did not reach the night light's temperature");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void GnomeSession::StartNightLight() {
  // The old daemon has to be gone first: the assignment below would start the new one while the
  // old still held the bus name.
  server_.reset();
  server_ = std::make_unique<ChildProcess>(std::vector<std::string>{kGsdColor},
                                           bus_.Env({{"DISPLAY", nightLightDisplay_.c_str()}}),
                                           ChildErrors::kDiscarded);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The value does not matter here: any answer shows that the daemon serves its properties.
  while (NightLightProperty("DisabledUntilTomorrow").empty()) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("gsd-color did not serve the night light");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void GnomeSession::SetColorSetting(const std::string &key, const std::string &value) const {
  if (RunProgram({PathOf("gsettings"), "set", kColorSchema, key, value}, bus_.Env()).exitCode != 0)
    throw std::runtime_error("gsettings cannot set " + key);
}

std::unique_ptr<ChildProcess> GnomeSession::MonitorNightLight() const {
  auto monitor = std::make_unique<ChildProcess>(
      std::vector<std::string>{"gdbus", "monitor", "--session", "--dest",
                               "org.gnome.SettingsDaemon.Color"},
      bus_.Env(), ChildErrors::kDiscarded);
  // It names the daemon's connection once it has asked the bus for its owner, after asking
  // for its signals: the bus sends it every signal from then on.
  for (;;) {
    // The 20 seconds apply to each line. On a throw the unique_ptr ends the monitor.
    const std::optional<std::string> line = monitor->ReadLine(std::chrono::seconds(20));
    if (!line) throw std::runtime_error("gdbus monitor did not find the night light");
    // This line is used up here, so the caller's first ReadLine gives what follows it. Other
    // lines, such as one saying that the name has no owner, are passed over.
    if (line->find(" is owned by ") != std::string::npos) return monitor;
  }
}

// Only sends the signal and does not wait, so a server stopped with SIGSTOP can be resumed with
// SIGCONT. Without a running server nothing happens.
void GnomeSession::SignalServer(int signal) const {
  if (server_ != nullptr && server_->running()) ::kill(server_->pid(), signal);
}

void GnomeSession::WaitFor(const std::vector<std::string> &command) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (RunProgram(command, bus_.Env()).exitCode != 0) {
    // Checking the process as well makes a mutter that died at startup fail at once instead of
    // after 20 seconds.
    if (std::chrono::steady_clock::now() > deadline || !mutterRunning())
      throw std::runtime_error("mutter did not serve DisplayConfig");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Alive, not a zombie: the state letter after the name in /proc/<pid>/stat.
bool GnomeSession::mutterRunning() const {
  // running() stays true until the child has been waited for, even if it ended by itself, so /proc
  // has to tell the rest.
  if (server_ == nullptr || !server_->running()) return false;
  std::ifstream stat("/proc/" + std::to_string(server_->pid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name may itself contain ')', so the last one counts. In "12 (mutter) S 1" the state letter
  // S stands two characters after it. If the file cannot be read, line is empty and the answer is
  // false.
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() && line[nameEnd + 2] != 'Z';
}

std::string GnomeSession::NightLightProperty(const std::string &name) const {
  const ProgramResult result =
      RunProgram({PathOf("busctl"), "--user", "get-property", "org.gnome.SettingsDaemon.Color",
                  "/org/gnome/SettingsDaemon/Color", "org.gnome.SettingsDaemon.Color", name},
                 bus_.Env());
  // An empty text stands for a failed query, which the polling loops take as not ready yet. The
  // newline is stripped so that values compare exactly.
  std::string value = result.exitCode == 0 ? result.out : "";
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string GnomeSession::ColorSetting(const std::string &key) const {
  // The text is in the form gsettings prints, with quotes around strings and a type before
  // unsigned numbers, as in "uint32 3500".
  std::string value = RunProgram({PathOf("gsettings"), "get", kColorSchema, key}, bus_.Env()).out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

GnomeSession::~GnomeSession() {
  server_.reset();  // SIGKILL, before the bus: nothing of it is worth a clean end
}

}  // namespace kv::test
