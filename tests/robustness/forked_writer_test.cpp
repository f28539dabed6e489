// A writer forked from a holder of a shared area takes the writers' turn through a file
// description of its own, however it was forked: the turn keeps the parent out while the
// child holds it and ends with the child. A child that shared its parent's description
// took the parent's own lock: both could rewrite the configuration at once, and the
// parent's chain could finish a rewrite from percentages the child was still replacing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ostream>
#include <string>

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

INSTANTIATE_TEST_SUITE_P(Forks, ForkedWriterTest, ::testing::ValuesIn(kForkCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

}  // namespace
