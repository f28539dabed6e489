// kwinrc written as KConfig writes it: through a link the user made in their own folder
// and never through one that is not theirs, under KConfig's lock, never over a read-only
// file, and at any size KConfig reads.
#include "kvgamma/kwinrc_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/file_mode.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::kvgamma::FileBehind;
using kv::kvgamma::KwinrcEdit;
using namespace std::chrono_literals;

const std::string kUsersText =
    "[Windows]\nBorderlessMaximizedWindows=true\n\n[NightColor]\n"
    "Active=false\nNightTemperature=3000\n";

// A user id that is not this process's, for files that belong to someone else.
constexpr uid_t kOtherUser = 65534;

class KwinrcFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(config_);
    std::filesystem::create_directories(dotfiles_);
    ::chmod(dotfiles_.c_str(), 0755);
    WriteFileText(target_, kUsersText);
  }
  // The user's kwinrc as a dotfile manager leaves it: a link into their repository.
  void LinkKwinrc(const std::string &to) { std::filesystem::create_symlink(to, kwinrc_); }

  TempDir home_;
  const std::string config_ = home_ / ".config";
  const std::string dotfiles_ = home_ / "dotfiles";
  const std::string kwinrc_ = config_ + "/kwinrc";
  const std::string target_ = dotfiles_ + "/kwinrc";
};

TEST_F(KwinrcFileTest, WritesThroughTheUsersOwnLinkAndLocksTheFileBehindIt) {
  LinkKwinrc(target_);
  std::string problem;
  EXPECT_EQ(FileBehind(kwinrc_, problem), target_) << problem;
  {
    KwinrcEdit edit(kwinrc_, 250ms);
    ASSERT_EQ(edit.problem(), "");
    EXPECT_TRUE(std::filesystem::exists(target_ + ".lock"));  // where KWin's KConfig locks
    EXPECT_EQ(edit.values()[0], "false");
    edit.Set(0, "true");
    edit.Set(2, std::nullopt);
    ASSERT_TRUE(edit.Commit()) << edit.problem();
  }
  EXPECT_FALSE(std::filesystem::exists(target_ + ".lock"));
  EXPECT_TRUE(std::filesystem::is_symlink(kwinrc_));
  EXPECT_EQ(ReadFileText(target_),
            "[Windows]\nBorderlessMaximizedWindows=true\n\n[NightColor]\nActive=true\n");
}

// KConfig's form: groups set apart by a blank line, no [NightColor] of the user's.
TEST_F(KwinrcFileTest, AGroupAddedAndEmptiedAgainLeavesTheFileAsItWas) {
  const std::string before = "[Windows]\nBorderlessMaximizedWindows=true\n\n[Tiling]\npadding=4\n";
  WriteFileText(kwinrc_, before);
  const std::optional<std::string> set = "true", removed;
  for (const std::optional<std::string> *value : {&set, &removed}) {
    KwinrcEdit edit(kwinrc_, 250ms);
    ASSERT_EQ(edit.problem(), "");
    for (std::size_t key = 0; key < 3; ++key) edit.Set(key, *value);
    ASSERT_TRUE(edit.Commit()) << edit.problem();
    if (*value) {
      EXPECT_NE(ReadFileText(kwinrc_).find("\n\n[NightColor]\nActive=true\n"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadFileText(kwinrc_), before);
}

TEST_F(KwinrcFileTest, LinksThatAreNotTheUsersAloneAreRefused) {
  struct Case {
    const char *name;
    std::function<void()> make;
    const char *said;
    bool needsRoot;
  };
  const Case cases[] = {
      {"DanglingLink", [&] { LinkKwinrc(dotfiles_ + "/gone"); }, "leads to no file", false},
      {"LinkToAFolder", [&] { LinkKwinrc(dotfiles_); }, "which is not a file", false},
      {"TargetInAFolderOthersWrite",
       [&] {
         ::chmod(dotfiles_.c_str(), 0777);
         LinkKwinrc(target_);
       },
       "open to other users' writes", false},
      {"TargetOfAnotherUser",
       [&] {
         ASSERT_EQ(::chown(target_.c_str(), kOtherUser, kOtherUser), 0);
         LinkKwinrc(target_);
       },
       "which is not yours", true},
      {"LinkOfAnotherUser",
       [&] {
         LinkKwinrc(target_);
         ASSERT_EQ(::lchown(kwinrc_.c_str(), kOtherUser, kOtherUser), 0);
       },
       "is a link that is not yours", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && ::geteuid() != 0) continue;  // only root makes another user's files
    std::filesystem::remove(kwinrc_);
    ::chmod(dotfiles_.c_str(), 0755);
    ::chown(target_.c_str(), ::geteuid(), ::getegid());
    c.make();
    std::string problem;
    EXPECT_EQ(FileBehind(kwinrc_, problem), "");
    EXPECT_NE(problem.find(c.said), std::string::npos) << problem;
    KwinrcEdit edit(kwinrc_, 0ms);
    EXPECT_NE(edit.problem(), "");
    EXPECT_FALSE(edit.Commit());
    EXPECT_EQ(ReadFileText(target_), kUsersText);
  }
}

TEST_F(KwinrcFileTest, ReadOnlyFileIsLeftAloneAndALargeOneIsRead) {
  WriteFileText(kwinrc_, kUsersText);
  ::chmod(kwinrc_.c_str(), 0444);
  {
    KwinrcEdit edit(kwinrc_, 0ms);
    EXPECT_NE(edit.problem().find("is read-only (mode 0444)"), std::string::npos) << edit.problem();
    edit.Set(0, "true");
    EXPECT_FALSE(edit.Commit());
  }
  EXPECT_EQ(ReadFileText(kwinrc_), kUsersText);
  EXPECT_EQ(PermissionBits(kwinrc_), 0444u);

  // Far beyond a profile's 64 KiB: a window rule set or many activities.
  ::chmod(kwinrc_.c_str(), 0600);
  const std::string large = "[Rules]\n" + std::string(200 * 1024, '#') + "\n" + kUsersText;
  WriteFileText(kwinrc_, large);
  KwinrcEdit edit(kwinrc_, 0ms);
  ASSERT_EQ(edit.problem(), "");
  EXPECT_EQ(edit.values()[2], "3000");
  edit.Set(2, "4033");
  ASSERT_TRUE(edit.Commit());
  EXPECT_EQ(ReadFileText(kwinrc_).size(), large.size());
}

TEST_F(KwinrcFileTest, ABusyLockIsWaitedForOnlyAsLongAsAsked) {
  WriteFileText(kwinrc_, kUsersText);
  const std::string lock = kwinrc_ + ".lock";
  // Held by a process that runs (this one), written just now.
  WriteFileText(lock, std::to_string(::getpid()) + "\nkwin_wayland\nhost\n");
  const auto start = std::chrono::steady_clock::now();
  {
    KwinrcEdit edit(kwinrc_, 300ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
    EXPECT_NE(
        edit.problem().find("is held by another program (pid " + std::to_string(::getpid()) + ")"),
        std::string::npos)
        << edit.problem();
  }
  EXPECT_TRUE(std::filesystem::exists(lock));  // someone else's lock stays
}

// A lock is taken over as QLockFile takes it: its holder is asked only on this host, and
// any holder's lock is left over once older than KConfig's 20 s.
TEST_F(KwinrcFileTest, OnlyALeftOverLockIsTakenOverAndAHolderIsAskedOnlyOnItsHost) {
  WriteFileText(kwinrc_, kUsersText);
  const std::string lock = kwinrc_ + ".lock";
  char name[256] = "";
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  const std::string here = name, elsewhere = here + "-other";
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const pid_t gone = child, running = ::getpid();
  struct Case {
    const char *name;
    pid_t pid;
    std::string host;
    std::chrono::seconds age;
    bool takenOver;
  };
  const Case cases[] = {
      {"GoneHereIsLeftOver", gone, here, 0s, true},
      {"RunningHereHolds", running, here, 0s, false},
      // The same pid on another machine says nothing of a holder there.
      {"OnAnotherHostHolds", gone, elsewhere, 0s, false},
      {"OnAnotherHostAndOldIsLeftOver", running, elsewhere, 30s, true},
      {"RunningHereAndOldIsLeftOver", running, here, 30s, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileText(lock, std::to_string(c.pid) + "\nkwin_wayland\n" + c.host + "\n");
    const auto written = std::filesystem::last_write_time(lock);
    std::filesystem::last_write_time(lock, written - c.age);
    {
      KwinrcEdit edit(kwinrc_, 0ms);
      EXPECT_EQ(edit.problem().empty(), c.takenOver) << edit.problem();
    }
    EXPECT_EQ(std::filesystem::exists(lock), !c.takenOver);
    std::filesystem::remove(lock);
  }
}

}  // namespace
