#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/shared_area.h"
#include "tests/platform/scoped_env.h"

namespace {

TEST(RuntimeDirectoryTest, ChosenFromTheEnvironment) {
  const std::string fallback = "/tmp/kelvo-" + std::to_string(::geteuid());
  const struct {
    const char *kelvo;  // null: unset
    const char *xdg;
    std::string expected;
  } cases[] = {
      {"/run/own", "/run/user/7", "/run/own"},
      {"/run/own//", nullptr, "/run/own"},
      {"", "/run/user/7", "/run/user/7/kelvo"},
      {nullptr, "/run/user/7", "/run/user/7/kelvo"},
      {nullptr, "", fallback},
      {nullptr, nullptr, fallback},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("KELVO_RUNTIME_DIR=") + (c.kelvo ? c.kelvo : "(unset)") +
                 " XDG_RUNTIME_DIR=" + (c.xdg ? c.xdg : "(unset)"));
    ScopedEnv kelvo("KELVO_RUNTIME_DIR", c.kelvo);
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
    EXPECT_EQ(kv::platform::RuntimeDirectoryPath(), c.expected);
  }
}

}  // namespace
