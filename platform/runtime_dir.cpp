#include "platform/runtime_dir.h"

#include <fcntl.h>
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
  // open follows a symbolic link named with a trailing '/' despite O_NOFOLLOW, which
  // would let one pass the "not a symbolic link" check.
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

int OpenRuntimeDirectory(const std::string &path, std::string &problem) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = std::string("cannot be created (") + std::strerror(errno) + ")";
    return -1;
  }
  // A symbolic link in the last place is refused, not followed (ELOOP or ENOTDIR).
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    problem = errno == ELOOP || errno == ENOTDIR
                  ? "is not a directory"
                  : std::string("cannot be opened (") + std::strerror(errno) + ")";
    return -1;
  }
  struct stat status {};
  problem = ::fstat(fd, &status) != 0 ? std::string("cannot be examined (") + std::strerror(errno) + ")"
                                      : OwnerOnlyProblem(status);
  if (!problem.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace detail
}  // namespace kv::platform
