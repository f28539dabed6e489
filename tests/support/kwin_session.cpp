/*
 * Runs a copy of kwin_wayland on a private bus and polls a Night Color property through busctl
 * until the compositor reports it available. The bus member is built before the constructor's body
 * runs, so its address is ready for the compositor's environment.
 */
#include "tests/support/kwin_session.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace kv::test {

std::string KwinSession::Unavailable() {
  for (const char *program : {"kwin_wayland", "dbus-daemon", "busctl"})
    if (!OnPath(program)) return std::string(program) + " is not installed";
  return "";
}

KwinSession::KwinSession() {
  // The file capability is an extended attribute, which the copy does not take along.
  const std::string copy = binary_ / "kwin_wayland";
  std::filesystem::copy_file(PathOf("kwin_wayland"), copy);
  kwin_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{copy, "--virtual", "--no-lockscreen", "--socket", socket_},
      bus_.Env({{"QT_QPA_PLATFORM", "offscreen"}}), ChildErrors::kDiscarded);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A property that cannot be read comes back empty, so this waits both for the service to appear
  // and for it to say "b true".
  while (NightColorProperty("available") != "b true") {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("kwin_wayland did not serve Night Color");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

KwinSession::~KwinSession() { kwin_.reset(); }  // SIGKILL, before the bus goes

void KwinSession::Hang(bool hung) const { ::kill(kwin_->pid(), hung ? SIGSTOP : SIGCONT); }

std::vector<std::string> KwinSession::Env(const EnvironmentChanges &more) const {
  // The changes hold bare pointers, so this string must outlive the call to Env below.
  const std::string stateHome = bus_.home() / ".local/state";
  EnvironmentChanges changes{{"XDG_STATE_HOME", stateHome.c_str()}};
  changes.insert(changes.end(), more.begin(), more.end());
  return bus_.Env(changes);
}

std::string KwinSession::NightColorProperty(const std::string &name) const {
  return bus_.Property("org.kde.KWin", "/ColorCorrect", "org.kde.kwin.ColorCorrect", name);
}

}  // namespace kv::test
