// A setting that can reach no other program is reported as a failure: when the runtime
// directory belongs to another user (the state is then this process's private copy), and
// when it was removed under the running programs (a new one holds nobody else).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/counter_words.h"
#include "tests/support/temp_dir.h"
#include "tests/support/chain_holder.h"
#include "tests/support/child_process.h"
#include "tests/support/xvfb_server.h"

namespace kv::test {
namespace {

using ::testing::HasSubstr;

constexpr char kUnreached[] =
    "no other program holds the filter's state, so no display chain receives the setting\n";

class UnreachedSettingTest : public testing::Test {
 protected:
  std::vector<std::string> Env(const std::string &runtimeDir) const {
    return EnvironmentWith({{"KELVO_RUNTIME_DIR", runtimeDir.c_str()},
                            {"KELVO_LIBPATH", nullptr},
                            {"DISPLAY", nullptr},
                            {"KELVO2_PROFILE", profile_.c_str()}});
  }

  void SetUp() override { std::ofstream(profile_) << "[Kelvo2]\nAccepted=1\nOn=1\n"; }

  TempDir scratch_, runtimeDir_;
  std::string profile_ = scratch_ / "KELVO2.INI";
};

TEST_F(UnreachedSettingTest, ARuntimeDirectoryOfAnotherUserFailsTheToolsAndThePanel) {
  // Made open to all by another user, as anyone can do in /tmp. Root gives one away; any
  // other user finds the root directory owned by another.
  std::string foreign = "/";
  if (::geteuid() == 0) {
    foreign = scratch_ / "kelvo-other";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(foreign.c_str(), 0777), 0);
    if (::chown(foreign.c_str(), 65534, 65534) != 0)
      GTEST_SKIP() << "no second account can own a directory here";
  }
  const ProgramResult kvctl = RunProgram({KV_KVCTL_PATH, "KELVO023", "ON"}, Env(foreign));
  EXPECT_EQ(kvctl.exitCode, 3);
  EXPECT_EQ(kvctl.out, std::string("kvctl: ") + kUnreached);
  EXPECT_THAT(kvctl.err, HasSubstr("is owned by another user; using a private copy"));

  if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
  XvfbServer server;  // the panel's one-shot apply starts only with a display
  std::vector<std::string> env = Env(foreign);
  env.push_back("DISPLAY=" + server.display());
  const ProgramResult apply = RunProgram({KV_KELVO2_PATH, "/APPLY"}, env);
  EXPECT_EQ(apply.exitCode, 1);
  EXPECT_THAT(apply.err, HasSubstr(std::string("kelvo2: ") + kUnreached));
  if (foreign != "/") {
    EXPECT_TRUE(std::filesystem::is_empty(foreign));  // nothing left there
  }
}

TEST_F(UnreachedSettingTest, ARuntimeDirectoryRemovedUnderARunningChainFailsTheSwitch) {
  ChainHolder chain(Env(runtimeDir_.path()));
  chain("init 1");
  const ProgramResult reached =
      RunProgram({KV_KVCTL_PATH, "KELVO023", "ON"}, Env(runtimeDir_.path()));
  EXPECT_EQ(reached.exitCode, 0) << reached.out;

  std::filesystem::remove_all(runtimeDir_.path());
  const ProgramResult lost =
      RunProgram({KV_KVCTL_PATH, "KELVO023", "OFF"}, Env(runtimeDir_.path()));
  EXPECT_EQ(lost.exitCode, 3);
  EXPECT_EQ(lost.out, std::string("kvctl: ") + kUnreached);
  // The running chain keeps night mode as it was.
  EXPECT_EQ(chain.Word(counter::kCfgEnabled), 1u);
}

}  // namespace
}  // namespace kv::test
