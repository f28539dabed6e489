// The named lock: one holder at a time, across processes, and gone with its holder even
// when the holder is killed.
#include "platform/named_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::platform::kErrorDuplicateName;
using kv::platform::NamedLock;

class NamedLockTest : public ::testing::Test {
 protected:
  TempDir runtimeDir_;
  ScopedEnv env_{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()};
};

TEST_F(NamedLockTest, ASecondCreatorFailsUntilTheFirstLetsGo) {
  auto first = std::make_unique<NamedLock>();
  ASSERT_EQ(first->Create("KELVO2RES"), 0u) << first->problem();
  EXPECT_TRUE(first->held());
  NamedLock second;
  EXPECT_EQ(second.Create("KELVO2RES"), kErrorDuplicateName);
  EXPECT_FALSE(second.held());
  NamedLock otherName;
  EXPECT_EQ(otherName.Create("OTHER"), 0u);
  first.reset();
  EXPECT_EQ(second.Create("KELVO2RES"), 0u);
}

TEST_F(NamedLockTest, DiesWithAKilledHolder) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    NamedLock lock;
    const char answer = lock.Create("KELVO2RES") == 0 ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  NamedLock lock;
  EXPECT_EQ(lock.Create("KELVO2RES"), kErrorDuplicateName);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(lock.Create("KELVO2RES"), 0u);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(NamedLockTest, AnUnusableRuntimeDirectoryIsReported) {
  ScopedEnv file("KELVO_RUNTIME_DIR", "/dev/null");
  NamedLock lock;
  EXPECT_NE(lock.Create("KELVO2RES"), 0u);
  EXPECT_NE(lock.Create("KELVO2RES"), kErrorDuplicateName);
  EXPECT_FALSE(lock.held());
  EXPECT_NE(lock.problem().find("/dev/null"), std::string::npos) << lock.problem();
}

}  // namespace

// The runtime directory removed under a running holder: the holder takes the name anew in
// the new directory, and gives way where another process took it first, so there is one
// holder again.
TEST_F(NamedLockTest, AHolderWhoseDirectoryWasRemovedTakesTheNameAnewOrGivesWay) {
  NamedLock first;
  ASSERT_EQ(first.Create("KELVO2RES"), 0u);
  EXPECT_TRUE(first.Reassert());  // nothing happened

  std::filesystem::remove_all(runtimeDir_.path());
  EXPECT_TRUE(first.Reassert());  // nobody else: held again, in a new directory
  NamedLock second;
  EXPECT_EQ(second.Create("KELVO2RES"), kErrorDuplicateName);

  std::filesystem::remove_all(runtimeDir_.path());
  EXPECT_EQ(second.Create("KELVO2RES"), 0u);  // started before the first looked again
  EXPECT_FALSE(first.Reassert());
  NamedLock third;
  EXPECT_EQ(third.Create("KELVO2RES"), kErrorDuplicateName);
}
