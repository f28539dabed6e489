// What the tests of the command-line tools share: the built programs and test modules,
// a fresh private runtime directory for each test (so tests running side by side never
// share the filter's state), and a holder process that keeps the filter loaded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/chain_holder.h"
#include "tests/support/child_process.h"

namespace kv::test {

inline const std::string kKvctl = KV_KVCTL_PATH;
inline const std::string kKvcheck = KV_KVCHECK_PATH;

// kvctl on KELVO023 with these arguments in this environment, expected to succeed.
inline void RunKvctl(const std::vector<std::string> &env, const std::vector<std::string> &args) {
  std::vector<std::string> argv{kKvctl, "KELVO023"};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_EQ(RunProgram(argv, env).exitCode, 0) << ::testing::PrintToString(args);
}

class ToolTest : public ::testing::Test {
 protected:
  // The test's runtime directory, no library path, no display; plus the given changes.
  std::vector<std::string> Env(const EnvironmentChanges &more = {}) const {
    EnvironmentChanges changes{{"KELVO_RUNTIME_DIR", runtimeDir_.path().c_str()},
                               {"KELVO_LIBPATH", nullptr},
                               {"DISPLAY", nullptr}};
    changes.insert(changes.end(), more.begin(), more.end());
    return EnvironmentWith(changes);
  }

  ProgramResult Run(std::vector<std::string> argv, const EnvironmentChanges &more = {}) const {
    return RunProgram(argv, Env(more));
  }

  TempDir runtimeDir_;
};

}  // namespace kv::test
