#include "platform/runtime_dir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace kv::platform {

namespace {

// Each note is written once per process, however often the directory is asked for.
void NoteOnce(std::atomic<bool> &noted, const std::string &note) {
  if (!noted.exchange(true)) std::fprintf(stderr, "kelvo: %s\n", note.c_str());
}

// A variable's value when it names an absolute path; a relative one is ignored, as the
// XDG base directory rules have it, rather than taken from the current directory.
std::optional<std::string> AbsolutePathFrom(const char *variable, std::atomic<bool> &noted) {
  const char *value = std::getenv(variable);
  if (value == nullptr || *value == '\0') return std::nullopt;
  if (*value != '/') {
    NoteOnce(noted, std::string(variable) + " is not an absolute path; ignored");
    return std::nullopt;
  }
  return std::string(value);
}

bool IsOwnDirectory(const std::string &path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         status.st_uid == ::geteuid();
}

// The effective user's home folder from the user database, not from HOME, which a
// program started through sudo may have kept from the user who called it.
std::string HomeOfEffectiveUser() {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd *found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return {};
  return found->pw_dir;
}

std::string ChosenRuntimeDirectory() {
  static std::atomic<bool> ownRelative{false}, xdgRelative{false}, xdgForeign{false};
  if (std::optional<std::string> own = AbsolutePathFrom("KELVO_RUNTIME_DIR", ownRelative))
    return *own;
  if (std::optional<std::string> xdg = AbsolutePathFrom("XDG_RUNTIME_DIR", xdgRelative)) {
    if (IsOwnDirectory(*xdg)) return *xdg + "/kelvo";
    NoteOnce(xdgForeign, "XDG_RUNTIME_DIR " + *xdg + " is not a directory of this user; ignored");
  }
  if (const std::string run = "/run/user/" + std::to_string(::geteuid()); IsOwnDirectory(run))
    return run + "/kelvo";
  const std::string home = HomeOfEffectiveUser();
  if (home.empty()) return {};
  ::mkdir((home + "/.cache").c_str(), 0700);  // the cache folder's usual mode
  return home + "/.cache/kelvo-runtime";
}

}  // namespace

std::string RuntimeDirectoryPath() {
  std::string path = ChosenRuntimeDirectory();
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
  if (path.empty()) {
    problem = "cannot be chosen (no XDG_RUNTIME_DIR of this user and no home folder)";
    return -1;
  }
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
  problem = ::fstat(fd, &status) != 0
                ? std::string("cannot be examined (") + std::strerror(errno) + ")"
                : OwnerOnlyProblem(status);
  if (!problem.empty()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace detail
}  // namespace kv::platform
