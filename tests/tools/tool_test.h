// What the tests of the command-line tools share: the built programs and test modules,
// a fresh private runtime directory for each test (so tests running side by side never
// share the filter's state), and a holder process that keeps the filter loaded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kv_types.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/child_process.h"

namespace kv::test {

inline const std::string kKvctl = KV_KVCTL_PATH;
inline const std::string kKvcheck = KV_KVCHECK_PATH;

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

// Keeps KELVO023 loaded in a process of its own, with the filter's state alive, and
// drives it (tests/tools/chain_holder.cpp lists the commands).
class ChainHolder {
 public:
  explicit ChainHolder(const std::vector<std::string> &env)
      : process_({KV_CHAIN_HOLDER_PATH}, env) {
    EXPECT_EQ(process_.ReadLine(), "loaded");
  }
  ~ChainHolder() { process_.Finish(); }

  // Sends one command and answers its result.
  ULONG operator()(const std::string &command) {
    const std::optional<std::string> answer = process_.Ask(command);
    EXPECT_TRUE(answer && *answer != "error") << command;
    return answer ? static_cast<ULONG>(std::strtoul(answer->c_str(), nullptr, 10)) : 0;
  }

 private:
  ChildProcess process_;
};

}  // namespace kv::test
