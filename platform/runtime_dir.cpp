#include "platform/runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/shared_area.h"

namespace kv::platform {

std::string RuntimeDirectoryPath() {
  std::string path;
  if (const char *own = std::getenv("KELVO_RUNTIME_DIR"); own != nullptr && *own != '\0') {
    path = own;
  } else if (const char *xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
    path = std::string(xdg) + "/kelvo";
  } else {
    // The effective uid, the same one the ownership check compares with.
    path = "/tmp/kelvo-" + std::to_string(::geteuid());
  }
  // lstat follows a symbolic link named with a trailing '/', which would let one pass
  // the "not a symbolic link" check.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

namespace detail {

std::string OwnerOnlyProblem(const struct stat &status) {
  if (status.st_uid != ::geteuid()) return "is owned by another user";
  if ((status.st_mode & 077) != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "is open to other users (mode %04o)",
                  static_cast<unsigned>(status.st_mode & 07777));
    return text;
  }
  return {};
}

std::string PrepareRuntimeDirectory(const std::string &path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::string("cannot be created (") + std::strerror(errno) + ")";
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return std::string("cannot be examined (") + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(status.st_mode)) return "is not a directory";
  return OwnerOnlyProblem(status);
}

}  // namespace detail
}  // namespace kv::platform
