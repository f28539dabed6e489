// The filter's state is one copy for every process that has the library loaded, from
// the first load to the last unload.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "common/counter_words.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace {

namespace counter = kv::counter;

class FilterClient {
 public:
  explicit FilterClient(const std::string &moduleName = "KELVO023")
      : process_({KV_FILTER_CLIENT_PATH, moduleName}, kv::test::EnvironmentWith({}),
                 kv::test::ChildErrors::kCollected) {
    EXPECT_EQ(process_.ReadLine(), "loaded");
  }
  ~FilterClient() {
    if (process_.running()) Exit();
  }
  void Set(ULONG on, ULONG r, ULONG g, ULONG b) {
    EXPECT_EQ(process_.Ask("set " + std::to_string(on) + " " + std::to_string(r) + " " +
                           std::to_string(g) + " " + std::to_string(b)),
              "ok");
  }
  void Init(ULONG gid = 1) { EXPECT_EQ(process_.Ask("init " + std::to_string(gid)), "0"); }
  std::string Caps(ULONG gid) { return process_.Ask("caps " + std::to_string(gid)).value_or(""); }
  ULONG Word(ULONG index) {
    return static_cast<ULONG>(
        std::stoul(process_.Ask("word " + std::to_string(index)).value_or("")));
  }
  std::string Exit() { return kv::test::FinishExpectingSuccess(process_); }
  // Starts a wait for the generation to leave `seen`; WaitAnswer() reads its end.
  void StartWait(ULONG seen, LONG timeoutMs) {
    process_.WriteLine("wait " + std::to_string(seen) + " " + std::to_string(timeoutMs));
  }
  std::optional<std::string> WaitAnswer(std::chrono::milliseconds timeout) {
    return process_.ReadLine(timeout);
  }
  std::string Answer(const std::string &command) { return process_.Ask(command).value_or(""); }
  // Starts a command; WaitAnswer() reads its answer.
  void Send(const std::string &command) { process_.WriteLine(command); }
  void Kill() { process_.Stop(SIGKILL); }

  // After an init, the configuration copies show the percentages and switch in force.
  void ExpectConfiguration(ULONG enabled, ULONG r, ULONG g, ULONG b) {
    EXPECT_EQ(Word(counter::kCfgEnabled), enabled);
    EXPECT_EQ(Word(counter::kCfgR), r);
    EXPECT_EQ(Word(counter::kCfgG), g);
    EXPECT_EQ(Word(counter::kCfgB), b);
  }

  // In a copy of the state that started afresh: no change counted, and an init gives the
  // initial configuration.
  void ExpectStartFromInitialValues() {
    EXPECT_EQ(Word(counter::kCfgChanges), 0u);
    Init();
    ExpectConfiguration(0, 100, 85, 65);
  }

 private:
  kv::test::ChildProcess process_;
};

class CrossProcessTest : public ::testing::Test {
 protected:
  TempDir runtimeDir_;
  ScopedEnv env_{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()};
};

TEST_F(CrossProcessTest, ConfigurationSetInOneProcessIsSeenInAnother) {
  FilterClient chain;
  chain.Init();
  FilterClient switcher("kelvo023");  // the loader ignores letter case
  switcher.Set(1, 50, 160, 0);
  chain.ExpectConfiguration(1, 50, 100, 1);
  EXPECT_EQ(chain.Word(counter::kCfgChanges), 1u);
  EXPECT_EQ(switcher.Word(counter::kMagic), counter::kMagicValue);  // set by the chain's init
  switcher.Exit();
  chain.Init();  // the chain still sees the configuration after the switcher is gone
  chain.ExpectConfiguration(1, 50, 100, 1);
}

// A process waiting for a change of configuration sleeps until another process makes one,
// and then sees the new generation: two steps per change, odd only while one is made.
TEST_F(CrossProcessTest, AWaitForAChangeEndsWhenAnotherProcessChangesTheConfiguration) {
  FilterClient waiter;
  FilterClient switcher;
  const auto before = static_cast<ULONG>(std::stoul(waiter.Answer("wait 0 0")));
  EXPECT_EQ(before % 2, 0u);
  waiter.StartWait(before, -1);
  EXPECT_EQ(waiter.WaitAnswer(std::chrono::milliseconds(300)), std::nullopt);  // asleep
  switcher.Set(1, 50, 50, 50);
  EXPECT_EQ(waiter.WaitAnswer(std::chrono::seconds(5)), std::to_string(before + 2));
  // A wait with a time limit ends with the generation unchanged.
  EXPECT_EQ(waiter.Answer("wait " + std::to_string(before + 2) + " 50"),
            std::to_string(before + 2));
}

// Every process's chain has its own gid and driver; the counters show the latest init.
TEST_F(CrossProcessTest, EachChainAnswersItsOwnGidWhateverAnotherChainInitialised) {
  FilterClient first, second, client;
  first.Init(5);
  second.Init(9);
  EXPECT_EQ(first.Caps(5), "0 Base Filter Class");
  EXPECT_EQ(second.Caps(9), "0 Base Filter Class");
  EXPECT_EQ(first.Caps(9), "0 -");   // passed on to the first chain's driver
  EXPECT_EQ(second.Caps(5), "0 -");  // likewise in the second
  EXPECT_EQ(client.Caps(5), "3 -");  // a process without a chain has no driver to pass on to
  EXPECT_EQ(client.Word(counter::kGid), 9u);
  EXPECT_EQ(client.Word(counter::kNoChain), 1u);
}

TEST_F(CrossProcessTest, AfterTheLastUnloadANewLoadStartsFromTheInitialValues) {
  {
    FilterClient first;
    first.Set(1, 10, 20, 30);
    first.Init();
    FilterClient second;
    second.Exit();  // one holder remains
    FilterClient third;
    EXPECT_EQ(third.Word(counter::kMagic), counter::kMagicValue);
  }
  FilterClient fresh;
  EXPECT_EQ(fresh.Word(counter::kMagic), 0u);
  fresh.ExpectStartFromInitialValues();
}

TEST_F(CrossProcessTest, AProcessThatDiesWithoutUnloadingLetsGo) {
  FilterClient doomed;
  doomed.Set(1, 10, 20, 30);
  doomed.Kill();
  FilterClient fresh;
  fresh.ExpectStartFromInitialValues();
}

// A child forked while another thread of its parent waits in a writer's turn (here for a
// stand-in of a writer in another process, holding the writers' lock of the area file for
// a moment) starts with the turn free: its own switch ends, last.
TEST_F(CrossProcessTest, AChildForkedWhileAThreadSwitchesCanSwitchToo) {
  FilterClient parent;
  const int areaFile = ::open((runtimeDir_ / "kelvo023.area").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(areaFile, 0);
  struct stat status {};
  ASSERT_EQ(::fstat(areaFile, &status), 0);
  struct flock writersLock {};  // the byte just past the data
  writersLock.l_type = F_WRLCK;
  writersLock.l_whence = SEEK_SET;
  writersLock.l_start = status.st_size;
  writersLock.l_len = 1;
  ASSERT_EQ(::fcntl(areaFile, F_OFD_SETLK, &writersLock), 0);
  parent.Send("forkswitch");
  // The fork begins while the thread waits in its turn. The turn is held a moment longer
  // (well within the 2 s a writer waits): a fork that did not wait for it has copied it
  // taken by then.
  EXPECT_EQ(parent.WaitAnswer(std::chrono::seconds(10)), "forking");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::close(areaFile);
  EXPECT_EQ(parent.WaitAnswer(std::chrono::seconds(10)), "ended");
  parent.Init();
  parent.ExpectConfiguration(1, 50, 60, 70);
}

TEST_F(CrossProcessTest, ARuntimeDirectoryOpenToOthersIsRefusedAndTheLibraryStillWorks) {
  ASSERT_EQ(::chmod(runtimeDir_.path().c_str(), 0755), 0);
  FilterClient first;
  FilterClient second;
  first.Set(1, 10, 20, 30);
  first.Init();
  first.ExpectConfiguration(1, 10, 20, 30);
  EXPECT_EQ(second.Word(counter::kCfgChanges), 0u);  // each has a private copy
  EXPECT_THAT(first.Exit(), ::testing::HasSubstr("is open to other users"));
}

}  // namespace
