#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/runtime_dir.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// Where the directory goes when the environment names none of this user's: the
// login's /run/user directory when there is one, else the user's cache folder.
std::string Fallback() {
  const std::string run = "/run/user/" + std::to_string(::geteuid());
  struct stat status {};
  if (::stat(run.c_str(), &status) == 0 && status.st_uid == ::geteuid()) return run + "/kelvo";
  return std::string(::getpwuid(::geteuid())->pw_dir) + "/.cache/kelvo-runtime";
}

// A directory of another user: one made for the test and given away where the test may
// do so (as root), else the root directory, which is root's.
class ForeignDirectory {
 public:
  ForeignDirectory() {
    if (::geteuid() == 0) {
      path_ = scratch_ / "other";
      ::mkdir(path_.c_str(), 0700);
      if (::chown(path_.c_str(), 65534, 65534) != 0) path_.clear();
    } else {
      path_ = "/";
    }
  }
  const std::string &path() const { return path_; }

 private:
  TempDir scratch_;
  std::string path_;
};

TEST(RuntimeDirectoryTest, ChosenFromTheEnvironmentOnlyWhereItIsThisUsersAndAbsolute) {
  TempDir own;
  ForeignDirectory foreign;
  ASSERT_FALSE(foreign.path().empty());
  const std::string ownXdg = own.path();
  const struct {
    const char *kelvo;  // null: unset
    const char *xdg;
    std::string expected;
  } cases[] = {
      {"/run/own", ownXdg.c_str(), "/run/own"},
      {"/run/own//", nullptr, "/run/own"},
      {"", ownXdg.c_str(), ownXdg + "/kelvo"},
      {nullptr, ownXdg.c_str(), ownXdg + "/kelvo"},
      {"relative/dir", ownXdg.c_str(), ownXdg + "/kelvo"},  // not from the current directory
      {nullptr, "relative", Fallback()},
      {nullptr, foreign.path().c_str(), Fallback()},  // as sudo -E hands it to root
      {nullptr, "/no/such/directory", Fallback()},
      {nullptr, "", Fallback()},
      {nullptr, nullptr, Fallback()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("KELVO_RUNTIME_DIR=") + (c.kelvo ? c.kelvo : "(unset)") +
                 " XDG_RUNTIME_DIR=" + (c.xdg ? c.xdg : "(unset)"));
    ScopedEnv kelvo("KELVO_RUNTIME_DIR", c.kelvo);
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
    EXPECT_EQ(kv::platform::RuntimeDirectoryPath(), c.expected);
  }
}

}  // namespace
