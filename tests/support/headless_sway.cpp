/*
 * Runs sway as a child process in a temporary directory that serves as its home and its runtime
 * directory. The constructor writes a configuration whose exec line echoes the socket and display
 * names, then blocks on that one line, so a finished object always has a socket to offer. Under
 * root, the command and the directory go to the user nobody first; the checks in Unavailable must
 * have passed by then, since later code uses setpriv and that user's entry without looking again.
 */
#include "tests/support/headless_sway.h"

#include <pwd.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kv::test {
namespace {

bool AsRoot() { return ::geteuid() == 0; }

// setpriv's words for running as the user nobody.
std::vector<std::string> AsNobody() {
  const passwd *nobody = ::getpwnam("nobody");
  // getpwnam returns storage that a later call may overwrite, so the ids are copied into strings
  // at once.
  const std::string uid = std::to_string(nobody->pw_uid), gid = std::to_string(nobody->pw_gid);
  return {PathOf("setpriv"), "--reuid=" + uid, "--regid=" + gid, "--clear-groups"};
}

}  // namespace

std::string HeadlessSway::Unavailable(X x) {
  if (!OnPath("sway")) return "sway is not installed";
  if (x == X::kXwayland && !OnPath("Xwayland")) return "Xwayland is not installed";
  if (AsRoot() && !OnPath("setpriv")) return "sway refuses root, and setpriv is not installed";
  if (AsRoot() && ::getpwnam("nobody") == nullptr)
    return "sway refuses root, and there is no user nobody to run it as";
  return "";
}

HeadlessSway::HeadlessSway(X x) {
  std::string pattern = "/tmp/kv-sway-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  runtimeDir_ = pattern;
  const std::string config = runtimeDir_ + "/config";
  // Once sway has started, its exec line tells the name of its socket, and XWayland's
  // display when it has one.
  std::ofstream(config) << (x == X::kXwayland ? "xwayland enable\n" : "xwayland disable\n")
                        << "exec echo \"$WAYLAND_DISPLAY $DISPLAY\"\n";
  // XWayland as nobody makes its socket in /tmp/.X11-unix, which must then be there for
  // every user, as an X server running as root would make it.
  if (x == X::kXwayland && AsRoot() && ::mkdir("/tmp/.X11-unix", 01777) == 0)
    ::chmod("/tmp/.X11-unix", 01777);

  std::vector<std::string> argv{"sway", "-c", config};
  // mkdtemp makes the directory with mode 0700, so without this nobody could neither read the
  // configuration nor create a socket there.
  GiveToItsUser(runtimeDir_);
  argv = AsItsUser(argv);
  // With DISPLAY left in place, a sway without XWayland would echo the caller's display, and
  // xDisplay_ would not be empty.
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
    // The destructor does not run when a constructor throws, so the process and then its directory
    // are cleared here.
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
    throw std::runtime_error("sway did not start");
  }
  // "wayland-1 :0" gives display_ "wayland-1" and xDisplay_ ":0"; "wayland-1 " without XWayland
  // leaves xDisplay_ empty.
  const std::size_t space = name->find(' ');
  display_ = name->substr(0, space);
  if (space != std::string::npos) xDisplay_ = name->substr(space + 1);
}

std::vector<std::string> HeadlessSway::AsItsUser(std::vector<std::string> argv) const {
  if (!AsRoot()) return argv;
  // setpriv's words come first and the program's own follow, because setpriv executes whatever
  // stands after its options.
  std::vector<std::string> asNobody = AsNobody();
  asNobody.insert(asNobody.end(), argv.begin(), argv.end());
  return asNobody;
}

void HeadlessSway::GiveToItsUser(const std::string &path) const {
  if (!AsRoot()) return;
  const passwd *nobody = ::getpwnam("nobody");
  if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
    throw std::runtime_error("cannot hand " + path + " to nobody");
}

HeadlessSway::~HeadlessSway() {
  // The process goes first, so that it cannot write into the directory while it is being removed.
  process_.reset();  // SIGKILL: nothing of it is worth a clean end
  std::error_code ignored;
  std::filesystem::remove_all(runtimeDir_, ignored);
}

}  // namespace kv::test
