// Keeps KELVO023 loaded in a process of its own, with the filter's state alive, and
// drives it (tests/tools/chain_holder.cpp lists the commands). The test target names the
// holder program as KV_CHAIN_HOLDER_PATH.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/kv_types.h"
#include "tests/support/child_process.h"

namespace kv::test {

// The command that reads counter word k, named by its kv::counter constant, for a holder
// driven as a ChildProcess.
inline std::string WordCommand(ULONG k) { return "word " + std::to_string(k); }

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

  // Counter word k, named by its kv::counter constant.
  ULONG Word(ULONG k) { return (*this)(WordCommand(k)); }

 private:
  ChildProcess process_;
};

}  // namespace kv::test
