/*
 * Chooses the user's state directory from the environment and, on request, creates and checks it.
 * CheckedStateDirectory makes the parents itself and leaves the last component to
 * OpenRuntimeDirectory, whose verdict decides.
 */
#include "platform/state_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/runtime_dir.h"

namespace kv::platform {
namespace {

std::string AbsoluteFrom(const char *variable) {
  const char *value = std::getenv(variable);
  // A relative value counts as unset, so XDG_STATE_HOME=state falls through to HOME.
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string StateDirectoryPath() {
  std::string base = AbsoluteFrom("XDG_STATE_HOME");
  if (base.empty()) {
    const std::string home = AbsoluteFrom("HOME");
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/kelvo";
}

std::string CheckedStateDirectory(std::string &problem) {
  const std::string path = StateDirectoryPath();
  if (path.empty()) {
    problem = "state directory cannot be chosen (neither XDG_STATE_HOME nor HOME is absolute)";
    return {};
  }
  // The parents, outermost first; those there already are left as they are.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    // For /home/u/.local/state/kelvo this tries /home, /home/u, /home/u/.local and
    // /home/u/.local/state; no slash follows kelvo, so it is not made here.
    if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
      problem = "state directory " + path + " cannot be created (" + std::strerror(errno) + ")";
      return {};
    }
  }
  const int fd = detail::OpenRuntimeDirectory(path, problem);
  if (fd < 0) {
    // Until here `problem` holds only the reason, without the path.
    problem = "state directory " + path + " " + problem;
    return {};
  }
  ::close(fd);
  return path;
}

}  // namespace kv::platform
