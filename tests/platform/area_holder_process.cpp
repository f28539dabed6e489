/*
 * Each call sends the holder one command line and takes its one-line answer. A wrong answer is
 * recorded as a non-fatal failure, so the calling test goes on.
 */
#include "tests/platform/area_holder_process.h"

#include <gtest/gtest.h>

#include <cstdlib>

AreaHolderProcess::AreaHolderProcess(std::size_t words)
    : process_({KV_AREA_HOLDER_PATH, std::to_string(words)}, kv::test::EnvironmentWith({}),
               kv::test::ChildErrors::kCollected) {
  const std::string greeting = process_.ReadLine().value_or("");
  EXPECT_TRUE(greeting == "attached shared" || greeting == "attached private") << greeting;
  shared_ = greeting == "attached shared";
}

std::uint32_t AreaHolderProcess::Read(std::size_t word) {
  const std::string answer = process_.Ask("read " + std::to_string(word)).value_or("");
  // An empty or "error" answer still reaches strtoul, which turns it into 0.
  EXPECT_FALSE(answer.empty() || answer == "error") << "read " << word;
  return static_cast<std::uint32_t>(std::strtoul(answer.c_str(), nullptr, 10));
}

void AreaHolderProcess::Write(std::size_t word, std::uint32_t value) {
  EXPECT_EQ(process_.Ask("write " + std::to_string(word) + " " + std::to_string(value)), "ok");
}
