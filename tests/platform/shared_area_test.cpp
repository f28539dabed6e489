// The shared areas as processes see them: kv_area_holder children attach the area
// "KvTestArea" in a fresh runtime directory per test and read and write its words.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/shared_area.h"
#include "tests/platform/area_holder_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// What kv_area_holder's fill function puts in words 0 and 1; the rest start at zero.
constexpr std::uint32_t kInitialWord0 = 0x1234;
constexpr std::uint32_t kInitialWord1 = 100;

constexpr uid_t kOtherUser = 65534;

class SharedAreaTest : public ::testing::Test {
 protected:
  SharedAreaTest() { ::mkdir(runDir_.c_str(), 0700); }

  std::string AreaFile() const { return runDir_ + "/KvTestArea.area"; }

  TempDir scratch_;
  const std::string runDir_ = scratch_ / "run";
  ScopedEnv runtimeDir_{"KELVO_RUNTIME_DIR", runDir_.c_str()};
};

TEST_F(SharedAreaTest, WordsWrittenByOneHolderAreSeenByTheOthers) {
  AreaHolderProcess first;
  ASSERT_TRUE(first.shared());
  first.Write(1, 777);

  AreaHolderProcess second;  // joins the copy, which is not filled again
  ASSERT_TRUE(second.shared());
  EXPECT_EQ(second.Read(0), kInitialWord0);
  EXPECT_EQ(second.Read(1), 777u);

  second.Write(2, 555);
  EXPECT_EQ(first.Read(2), 555u);
}

TEST_F(SharedAreaTest, CopyLastsUntilItsLastHolderLetsGo) {
  AreaHolderProcess first;
  first.Write(1, 777);
  AreaHolderProcess second;
  EXPECT_EQ(first.Exit(), "");

  AreaHolderProcess third;
  EXPECT_EQ(third.Read(1), 777u);
  second.Exit();
  third.Exit();
  EXPECT_FALSE(fs::exists(AreaFile()));

  AreaHolderProcess fresh;
  EXPECT_TRUE(fresh.shared());
  EXPECT_EQ(fresh.Read(0), kInitialWord0);
  EXPECT_EQ(fresh.Read(1), kInitialWord1);
}

TEST_F(SharedAreaTest, KilledHolderLetsGoOfTheCopy) {
  AreaHolderProcess killed;
  killed.Write(1, 777);
  killed.Write(2, 9);
  killed.Kill();
  ASSERT_TRUE(fs::exists(AreaFile()));  // left behind with the dead holder's words

  AreaHolderProcess next;
  EXPECT_TRUE(next.shared());
  EXPECT_EQ(next.Read(0), kInitialWord0);
  EXPECT_EQ(next.Read(1), kInitialWord1);
  EXPECT_EQ(next.Read(2), 0u);
}

TEST_F(SharedAreaTest, MissingRuntimeDirectoryIsCreatedForThisUserOnly) {
  const std::string fresh = scratch_ / "fresh";
  runtimeDir_.Set(fresh.c_str());
  AreaHolderProcess holder;
  EXPECT_TRUE(holder.shared());

  const struct {
    std::string path;
    mode_t type;
    mode_t permissions;
  } expected[] = {
      {fresh, S_IFDIR, 0700},
      {fresh + "/KvTestArea.area", S_IFREG, 0600},
      {fresh + "/KvTestArea.lock", S_IFREG, 0600},
  };
  for (const auto &e : expected) {
    struct stat status {};
    ASSERT_EQ(::lstat(e.path.c_str(), &status), 0) << e.path;
    EXPECT_EQ(status.st_mode & S_IFMT, e.type) << e.path;
    EXPECT_EQ(status.st_mode & 07777, e.permissions) << e.path;
  }
  EXPECT_EQ(holder.Exit(), "");
}

TEST_F(SharedAreaTest, HolderOfAnotherSizeGetsAPrivateCopy) {
  AreaHolderProcess holder(4);
  AreaHolderProcess other(8);
  EXPECT_TRUE(holder.shared());
  EXPECT_FALSE(other.shared());

  other.Write(1, 777);
  EXPECT_EQ(other.Read(1), 777u);
  EXPECT_EQ(holder.Read(1), kInitialWord1);
  const std::string message = other.Exit();
  EXPECT_THAT(message, HasSubstr(AreaFile() + " holds 16 bytes where 32 are expected"));
  EXPECT_THAT(message, HasSubstr("private copy"));
}

// A tmpfs of 64 KiB mounted over a directory for the life of the object, where mounting
// is permitted (root). The mount lies in a mount namespace of this process and its
// children, so a test that dies leaves none behind.
class TinyTmpfs {
 public:
  explicit TinyTmpfs(const std::string &directory) : directory_(directory) {
    mounted_ = ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("tmpfs", directory.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
  }
  ~TinyTmpfs() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  TinyTmpfs(const TinyTmpfs &) = delete;
  TinyTmpfs &operator=(const TinyTmpfs &) = delete;

  bool mounted() const { return mounted_; }

 private:
  std::string directory_;
  bool mounted_ = false;
};

TEST_F(SharedAreaTest, AreaLargerThanTheFreeSpaceGetsAPrivateCopy) {
  const TinyTmpfs tmpfs(runDir_);
  if (!tmpfs.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
  constexpr std::size_t kWords = 64 * 1024;  // 256 KiB
  AreaHolderProcess holder(kWords);
  EXPECT_FALSE(holder.shared());

  // Every page is backed: writing them all raises no SIGBUS.
  constexpr std::size_t kWordsPerPage = 1024;
  for (std::size_t word = kWordsPerPage - 1; word < kWords; word += kWordsPerPage) {
    holder.Write(word, 777);
    ASSERT_EQ(holder.Read(word), 777u) << "word " << word;
  }
  const std::string message = holder.Exit();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_THAT(message, HasSubstr(AreaFile() + " cannot be sized"));
  EXPECT_THAT(message, HasSubstr("private copy"));
}

// A runtime directory, or a file in it, that another user could reach or own.
struct RefusalCase {
  const char *label;
  // Sets the case up in the runtime directory; false when this user may not (chown).
  bool (*spoil)(const std::string &runDir);
  const char *reason;
};

bool MakeFile(const std::string &path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
  const bool made = fd >= 0 && ::fchmod(fd, mode) == 0;  // past the umask
  if (fd >= 0) ::close(fd);
  return made;
}

const RefusalCase kRefusalCases[] = {
    {"DirectoryOpenToOthers",
     [](const std::string &dir) { return ::chmod(dir.c_str(), 0755) == 0; },
     "is open to other users (mode 0755)"},
    {"DirectoryOfAnotherUser",
     [](const std::string &dir) { return ::chown(dir.c_str(), kOtherUser, kOtherUser) == 0; },
     "is owned by another user"},
    {"DirectoryIsSymbolicLink",
     [](const std::string &dir) {
       const std::string real = dir + ".real";
       return ::rename(dir.c_str(), real.c_str()) == 0 && ::symlink(real.c_str(), dir.c_str()) == 0;
     },
     "is not a directory"},
    {"AreaFileOpenToOthers",
     [](const std::string &dir) { return MakeFile(dir + "/KvTestArea.area", 0644); },
     "is open to other users (mode 0644)"},
    {"LockFileOfAnotherUser",
     [](const std::string &dir) {
       const std::string lock = dir + "/KvTestArea.lock";
       return MakeFile(lock, 0600) && ::chown(lock.c_str(), kOtherUser, kOtherUser) == 0;
     },
     "is owned by another user"},
    {"AreaFileIsSymbolicLink",
     [](const std::string &dir) {
       return ::symlink((dir + "/elsewhere").c_str(), (dir + "/KvTestArea.area").c_str()) == 0;
     },
     "cannot be opened"},
    {"AreaFileIsFifo",
     [](const std::string &dir) { return ::mkfifo((dir + "/KvTestArea.area").c_str(), 0600) == 0; },
     "is not a regular file"},
};

class SharedAreaRefusalTest : public SharedAreaTest,
                              public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SharedAreaRefusalTest, SaysWhyAndFallsBackToAWorkingPrivateCopy) {
  if (!GetParam().spoil(runDir_)) GTEST_SKIP() << "needs root to set this case up";
  AreaHolderProcess first;
  AreaHolderProcess second;
  EXPECT_FALSE(first.shared());
  EXPECT_FALSE(second.shared());

  first.Write(1, 777);
  EXPECT_EQ(first.Read(1), 777u);
  EXPECT_EQ(second.Read(1), kInitialWord1);
  EXPECT_EQ(second.Read(0), kInitialWord0);

  const std::string message = first.Exit();
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  EXPECT_THAT(message, HasSubstr(runDir_));
  EXPECT_THAT(message, HasSubstr(GetParam().reason));
  EXPECT_THAT(message, HasSubstr("private copy"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedAreaRefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const auto &testInfo) { return std::string(testInfo.param.label); });

}  // namespace

// Waits with fork()ed children of the test, each a holder or a stand-in for a stopped one.
class SharedAreaWaitTest : public SharedAreaTest {
 protected:
  static void Fill(void *base) { static_cast<std::uint32_t *>(base)[0] = kInitialWord0; }
  static kv::platform::SharedArea Attach() {
    return kv::platform::AttachSharedArea("KvTestArea", 4096, &Fill);
  }

  // A child that runs `then` and stays until killed, as a stopped process does; told
  // ready through a pipe.
  template <typename Then>
  pid_t StayingChild(Then then) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      then();
      [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
      for (;;) ::pause();
    }
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
  }

  static void End(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  // Whether a fresh process that attaches the area gets the writers' turn at once.
  static bool FreshProcessGetsTheTurn() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      kv::platform::SharedArea area = Attach();
      ::_exit(area.shared && kv::platform::LockSharedAreaForWriting(area, false) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(SharedAreaWaitTest, AHolderThatNeverLetsGoHoldsUpWritersAndAttachersForLongAtMost) {
  // The writers' turn, held by a process that was stopped.
  const pid_t writer = StayingChild([] {
    kv::platform::SharedArea area = Attach();
    kv::platform::LockSharedAreaForWriting(area, true);
  });
  kv::platform::SharedArea area = Attach();
  ASSERT_TRUE(area.shared);
  EXPECT_FALSE(kv::platform::LockSharedAreaForWriting(area, true));  // returns: bounded
  End(writer);
  EXPECT_TRUE(kv::platform::LockSharedAreaForWriting(area, true));
  kv::platform::UnlockSharedAreaForWriting(area);
  kv::platform::DetachSharedArea(area);

  // The attachers' turn, held by a process stopped in its attach: a private copy.
  const pid_t attacher = StayingChild([this] {
    const int fd = ::open((runDir_ + "/KvTestArea.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(fd, LOCK_EX);
  });
  ::testing::internal::CaptureStderr();
  kv::platform::SharedArea late = Attach();
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("KvTestArea.lock is held by a process that does not let go"));
  EXPECT_FALSE(late.shared);
  kv::platform::DetachSharedArea(late);
  End(attacher);
}

// A writer forked from a holder and killed in its turn: the turn ends with it, and the
// next process that attaches takes it at once.
TEST_F(SharedAreaWaitTest, AForkedChildsTurnEndsWithTheChild) {
  kv::platform::SharedArea area = Attach();
  ASSERT_TRUE(area.shared);
  const pid_t child = ::fork();
  if (child == 0) {
    kv::platform::OwnSharedAreaDescriptionInChild(area);  // as the filter does at fork
    kv::platform::LockSharedAreaForWriting(area, true);
    ::_exit(0);  // killed in the middle of a rewrite
  }
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(FreshProcessGetsTheTurn());
  kv::platform::DetachSharedArea(area);
}
