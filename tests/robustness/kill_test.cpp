// Processes killed at any point lose nothing: a saving panel leaves its profile whole, old or
// new; a killed display chain leaves the tools working and a new chain starting afresh;
// writers of the configuration killed at any point, alone or racing, leave tables that a
// running chain finds whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "common/counter_words.h"
#include "tests/support/chain_holder.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace kv::test {
namespace {

// What a profile holds besides the panel's own keys, which every save must keep.
constexpr char kOtherLines[] =
    "; written by "
    "hand\r\n[Other]\r\nKey=Value\r\n\r\n[Kelvo2]\r\nOn=0\r\nModeId=WARM\r\nNote=kept\r\n";

// Ends a run that reported a signal or a sanitizer: no kill of ours explains either.
void ExpectCleanEnd(const ProgramResult &result, const std::string &what) {
  EXPECT_LT(result.exitCode, 128) << what << " ended by a signal\n" << result.err;
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << what << "\n" << result.err;
}

class KillTest : public testing::Test {
 protected:
  std::vector<std::string> Env() const {
    return EnvironmentWith({{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()},
                            {"KELVO_LIBPATH", nullptr},
                            {"DISPLAY", nullptr}});
  }
  TempDir dir_, runtimeDir_;
};

TEST_F(KillTest, AProfileSaveKilledAtAnyPointLeavesTheOldOrTheNewFileWhole) {
  const std::string profile = dir_.path() + "/KELVO2.INI";
  std::string versions[3] = {kOtherLines, "", ""};
  for (int i = 1; i <= 2; ++i) {
    WriteFileText(profile, kOtherLines);
    const ProgramResult saved =
        RunProgram({KV_SETTINGS_SAVER_PATH, profile, i == 1 ? "A" : "B"}, Env());
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    versions[i] = ReadFileText(profile);
  }
  ASSERT_NE(versions[1], versions[2]);

  WriteFileText(profile, kOtherLines);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause(0, 3000);
  for (int round = 0; round < 300; ++round) {
    ChildProcess saver({KV_SETTINGS_SAVER_PATH, profile, "alternate"}, Env(),
                       ChildErrors::kDiscarded);
    ASSERT_EQ(saver.ReadLine(), "saving");
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    saver.Stop(SIGKILL);
    const std::string now = ReadFileText(profile);
    ASSERT_TRUE(now == versions[0] || now == versions[1] || now == versions[2])
        << "round " << round << ": the profile is neither the old nor a new one:\n"
        << now;
  }
}

TEST_F(KillTest, AChainKilledWhileTheToolsRunLeavesThemWorkingAndTheNextChainFresh) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause(0, 20000);
  for (int round = 0; round < 10; ++round) {
    ChildProcess chain({KV_CHAIN_HOLDER_PATH}, Env());
    ASSERT_EQ(chain.ReadLine(), "loaded");
    ASSERT_EQ(chain.Ask("init 1"), "0");
    ProgramResult check, change;
    std::thread tools([&] {
      check = RunProgram({KV_KVCHECK_PATH}, Env());
      change = RunProgram({KV_KVCTL_PATH, "KELVO023", "ON", "50", "60", "70"}, Env());
    });
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    chain.Stop(SIGKILL);
    tools.join();
    ExpectCleanEnd(check, "kvcheck");
    EXPECT_TRUE(check.exitCode == 0 || check.exitCode == 4) << check.exitCode << "\n" << check.out;
    ExpectCleanEnd(change, "kvctl");
    // 3: the chain was gone before kvctl came, so the setting reached nobody.
    EXPECT_TRUE(change.exitCode == 0 || change.exitCode == 3) << change.out << change.err;
  }
  // Every holder is gone: a new chain starts from the initial values.
  ChildProcess chain({KV_CHAIN_HOLDER_PATH}, Env());
  ASSERT_EQ(chain.ReadLine(), "loaded");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kCfgChanges)), "0");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kMagic)), "0");
  ASSERT_EQ(chain.Ask("init 1"), "0");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kCfgEnabled)), "0");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kCfgR)), "100");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kCfgG)), "85");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kCfgB)), "65");
}

// One or two writers switch the configuration without pause and are killed at a random
// moment, mostly in the middle of rebuilding the tables. The chain that ran all along then
// warms with the tables of the percentages it shows; a process that attaches afterwards
// finds the rewrite finished too, and the next writer is not kept waiting.
TEST_F(KillTest, WritersKilledMidRewriteLeaveTablesThatAgreeWithThePercentages) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pause(200, 20000);
  ChildProcess chain({KV_CHAIN_HOLDER_PATH}, Env());
  ASSERT_EQ(chain.ReadLine(), "loaded");
  ASSERT_EQ(chain.Ask("init 1"), "0");  // the filter is gid 1; gid 0 draws through it
  // On from the start, so that a writer killed in its first rewrite leaves it on.
  ASSERT_EQ(chain.Ask("config 1 100 85 65"), "0");
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int writer = 0; writer <= round % 2; ++writer) {
      writers.push_back(
          std::make_unique<ChildProcess>(std::vector<std::string>{KV_CHAIN_HOLDER_PATH}, Env()));
      ASSERT_EQ(writers.back()->ReadLine(), "loaded");
    }
    for (std::size_t writer = 0; writer < writers.size(); ++writer)
      writers[writer]->WriteLine(writer == 0 ? "churn 20 30 40" : "churn 90 80 70");
    std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
    for (auto &writer : writers) writer->Stop(SIGKILL);

    if (round % 3 == 0) {  // a process that attaches finishes the rewrite by itself
      ChildProcess attacher({KV_CHAIN_HOLDER_PATH}, Env());
      ASSERT_EQ(attacher.ReadLine(), "loaded");
      EXPECT_EQ(std::stoul(attacher.Ask("generation").value_or("1")) % 2, 0u);
    }
    EXPECT_EQ(chain.Ask("warmcheck 0"), "0");
    EXPECT_EQ(std::stoul(chain.Ask("generation").value_or("1")) % 2, 0u);
  }
  ChildProcess next({KV_CHAIN_HOLDER_PATH}, Env());
  ASSERT_EQ(next.ReadLine(), "loaded");
  EXPECT_EQ(next.Ask("config 1 55 66 77"), "0");
  EXPECT_EQ(chain.Ask("warmcheck 0"), "0");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kCfgG)), "66");
}

// A writer forked from the process whose chain draws, switching without pause while that
// chain draws on, and killed at a random moment: the chain then warms with the tables of
// the percentages it shows, and the next setting holds.
TEST_F(KillTest, AWriterForkedFromTheChainAndKilledLeavesTablesThatAgreeWithThePercentages) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pause(2000, 40000);
  ChildProcess chain({KV_CHAIN_HOLDER_PATH}, Env());
  ASSERT_EQ(chain.ReadLine(), "loaded");
  ASSERT_EQ(chain.Ask("init 1"), "0");
  ASSERT_EQ(chain.Ask("config 1 100 85 65"), "0");
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(chain.Ask("forkchurn 20 30 40 " + std::to_string(pause(random))),
              std::to_string(SIGKILL));
    EXPECT_EQ(chain.Ask("warmcheck 0"), "0");
    EXPECT_EQ(std::stoul(chain.Ask("generation").value_or("1")) % 2, 0u);
  }
  EXPECT_EQ(chain.Ask("config 1 55 66 77"), "0");
  EXPECT_EQ(chain.Ask("warmcheck 0"), "0");
  EXPECT_EQ(chain.Ask(WordCommand(counter::kCfgG)), "66");
}

}  // namespace
}  // namespace kv::test
