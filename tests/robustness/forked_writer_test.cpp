// A child forked from a holder of a shared area reaches the area's files through file
// descriptions of its own, however it was forked. Its writers' turn keeps the parent out
// while the child holds it and ends with the child; asking for other holders and letting
// go wait for the parent's attachers' turn, count the parent as a holder and leave it the
// file. A child that shared its parent's descriptions took the parent's own locks: both
// could rewrite the configuration at once (the parent's chain finishing a rewrite from
// percentages the child was still replacing), and the child could end the parent's turn
// or remove the file its parent still held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include "platform/shared_area.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace platform = kv::platform;

// What happened in the child between the fork and its first turn.
struct ForkCase {
  const char *name;
  void (*sinceFork)(platform::SharedArea &area);
};

void PrintTo(const ForkCase &forkCase, std::ostream *out) { *out << forkCase.name; }

void HandlerRan(platform::SharedArea &area) { platform::OwnSharedAreaDescriptionInChild(area); }

// A fork that runs no fork handlers (_Fork, clone).
void NoHandler(platform::SharedArea &) {}

// The handler found no descriptor free to open the file with.
void HandlerFoundNoDescriptor(platform::SharedArea &area) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit none{0, limit.rlim_max};
  ::setrlimit(RLIMIT_NOFILE, &none);
  platform::OwnSharedAreaDescriptionInChild(area);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

constexpr ForkCase kForkCases[] = {
    {"HandlerRan", &HandlerRan},
    {"NoHandler", &NoHandler},
    {"HandlerFoundNoDescriptor", &HandlerFoundNoDescriptor},
};

class ForkedWriterTest : public ::testing::TestWithParam<ForkCase> {
 protected:
  TempDir runtimeDir_;
  ScopedEnv env_{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()};
};

TEST_P(ForkedWriterTest, TheChildsTurnKeepsTheParentOutAndEndsWithTheChild) {
  platform::SharedArea area = platform::AttachSharedArea("KvForkedWriter", 4096, [](void *) {});
  ASSERT_TRUE(area.shared);
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  // This test's process registers no fork handlers: each case does by hand what ran.
  const pid_t child = ::fork();
  if (child == 0) {
    GetParam().sinceFork(area);
    const char held = platform::LockSharedAreaForWriting(area, false) ? 'y' : 'n';
    [[maybe_unused]] const ssize_t written = ::write(told[1], &held, 1);
    for (;;) ::pause();  // killed in the middle of its rewrite
  }
  char held = 0;
  EXPECT_EQ(::read(told[0], &held, 1), 1);
  ::close(told[0]);
  ::close(told[1]);
  EXPECT_EQ(held, 'y') << "the child was refused a turn nobody held";
  EXPECT_FALSE(platform::LockSharedAreaForWriting(area, false))
      << "the parent took the turn that its child holds";

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(platform::LockSharedAreaForWriting(area, false)) << "the turn outlived the child";
  platform::UnlockSharedAreaForWriting(area);
  platform::DetachSharedArea(area);
}

// The parent is in its attachers' turn while the child asks for other holders and lets go:
// the child waits for that turn, counts its parent as a holder, and leaves the area file
// to it.
TEST_P(ForkedWriterTest, AChildThatLetsGoWaitsForItsParentsTurnAndLeavesItTheArea) {
  platform::SharedArea area = platform::AttachSharedArea("KvForkedWriter", 4096, [](void *) {});
  ASSERT_TRUE(area.shared);
  int released[2];
  ASSERT_EQ(::pipe2(released, O_NONBLOCK), 0);
  ASSERT_EQ(::flock(area.lockFd, LOCK_EX), 0);
  constexpr int kSawNoHolder = 1, kWentInDuringTheTurn = 2;
  const pid_t child = ::fork();
  if (child == 0) {
    GetParam().sinceFork(area);
    const bool othersHold = platform::OtherHoldersOfSharedArea(area);
    char byte = 0;
    const bool afterTheTurn = ::read(released[0], &byte, 1) == 1;
    platform::DetachSharedArea(area);
    ::_exit((othersHold ? 0 : kSawNoHolder) | (afterTheTurn ? 0 : kWentInDuringTheTurn));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(::write(released[1], "r", 1), 1);
  ::flock(area.lockFd, LOCK_UN);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(released[0]);
  ::close(released[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & kSawNoHolder, 0) << "the child took its parent for no holder";
  EXPECT_EQ(WEXITSTATUS(status) & kWentInDuringTheTurn, 0)
      << "the child went in during its parent's turn";

  struct stat held {};
  struct stat named {};
  ASSERT_EQ(::fstat(area.dataFd, &held), 0);
  EXPECT_EQ(::stat((runtimeDir_ / "KvForkedWriter.area").c_str(), &named), 0)
      << "the child removed the area file its parent holds";
  EXPECT_EQ(held.st_ino, named.st_ino);
  platform::DetachSharedArea(area);
}

INSTANTIATE_TEST_SUITE_P(Forks, ForkedWriterTest, ::testing::ValuesIn(kForkCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

}  // namespace
