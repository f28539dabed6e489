#include "tests/support/headless_sway.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kv::test {
namespace {

bool AsRoot() { return ::geteuid() == 0; }

}  // namespace

std::string HeadlessSway::Unavailable() {
  if (!OnPath("sway")) return "sway is not installed";
  if (AsRoot() && !OnPath("setpriv")) return "sway refuses root, and setpriv is not installed";
  if (AsRoot() && ::getpwnam("nobody") == nullptr)
    return "sway refuses root, and there is no user nobody to run it as";
  return "";
}

HeadlessSway::HeadlessSway() {
  std::string pattern = "/tmp/kv-sway-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  runtimeDir_ = pattern;
  const std::string config = runtimeDir_ + "/config";
  // Once sway has started, its exec line tells the name of its socket.
  std::ofstream(config) << "xwayland disable\nexec echo \"$WAYLAND_DISPLAY\"\n";

  std::vector<std::string> argv{"sway", "-c", config};
  if (AsRoot()) {
    const passwd *nobody = ::getpwnam("nobody");
    const std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
    if (::chown(runtimeDir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
      throw std::runtime_error("cannot hand " + runtimeDir_ + " to nobody");
    argv.insert(argv.begin(), {"setpriv", "--reuid=" + uid, "--regid=" + gid, "--clear-groups"});
  }
  const std::vector<std::string> env = EnvironmentWith({{"XDG_RUNTIME_DIR", runtimeDir_.c_str()},
                                                        {"HOME", runtimeDir_.c_str()},
                                                        {"WLR_BACKENDS", "headless"},
                                                        {"WLR_HEADLESS_OUTPUTS", "1"},
                                                        {"WLR_RENDERER", "pixman"},
                                                        {"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                        {"WAYLAND_DISPLAY", nullptr},
                                                        {"WAYLAND_SOCKET", nullptr},
                                                        {"DISPLAY", nullptr}});
  process_ = std::make_unique<ChildProcess>(argv, env, ChildErrors::kDiscarded);
  const std::optional<std::string> name = process_->ReadLine(std::chrono::seconds(20));
  if (!name || name->empty()) {
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
    throw std::runtime_error("sway did not start");
  }
  display_ = *name;
}

HeadlessSway::~HeadlessSway() {
  process_.reset();  // SIGKILL: nothing of it is worth a clean end
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

}  // namespace kv::test
