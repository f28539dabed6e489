// A full disk under the profile and the runtime directory: a small tmpfs, mounted in a
// user and mount namespace of the test's own (unshare), then filled. The save fails with a
// message and the old profile stays as it was; the filter's shared state falls back to a
// private copy with a message, so the switch still works; nothing crashes. Skipped where
// the system allows no such namespace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/child_process.h"

namespace kv::test {
namespace {

constexpr int kSkip = 77;

// Runs in the namespace with the mount point as $1; prints what the checks need.
constexpr char kScript[] = R"(
mount -t tmpfs -o size=64k tmpfs "$1" || exit 77
mkdir "$1/run" && chmod 700 "$1/run"
printf '[Kelvo2]\nOn=0\nNote=kept\n' > "$1/KELVO2.INI"
dd if=/dev/zero of="$1/fill" bs=4k count=64 2>/dev/null
KELVO_RUNTIME_DIR="$1/run" "$2" KELVO023 ON 50 60 70
echo "kvctl=$?"
"$3" "$1/KELVO2.INI" A
echo "saver=$?"
printf 'profile:'; cat "$1/KELVO2.INI"
)";

// The switch falls back to a private copy, which no display chain sees: it says so and
// fails rather than report a setting nobody receives.
TEST(FullDiskTest, TheSaveFailsKeepingTheProfileAndTheSwitchFallsBackToAPrivateCopy) {
  const std::string unshare = "/usr/bin/unshare";
  if (::access(unshare.c_str(), X_OK) != 0) GTEST_SKIP() << "unshare is not installed";
  TempDir mountPoint;
  const ProgramResult result =
      RunProgram({unshare, "--user", "--map-root-user", "--mount", "sh", "-c", kScript, "sh",
                  mountPoint.path(), KV_KVCTL_PATH, KV_SETTINGS_SAVER_PATH},
                 EnvironmentWith({{"KELVO_LIBPATH", nullptr}, {"DISPLAY", nullptr}}));
  if (result.exitCode == kSkip || result.err.find("unshare: ") != std::string::npos)
    GTEST_SKIP() << "no user and mount namespace here: " << result.err;
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("kvctl: no other program holds the filter's state"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("kvctl=3"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("using a private copy of shared area"), std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("saver=1"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("kelvo2: settings not saved"), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("profile:[Kelvo2]\nOn=0\nNote=kept\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kv::test
