// kvgamma against the XWayland server of a headless sway: XWayland's CRTC takes every
// ramp and shows none, so kvgamma never follows it. With the compositor's socket out of
// reach it says so and ends with 4; with the socket there it takes the Wayland route.
#include <gmock/gmock.h>

#include "tests/support/child_process.h"
#include "tests/support/headless_sway.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace kv::test;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kKvgamma = KV_KVGAMMA_PATH;

TEST(KvgammaXwaylandTest, NeverFollowsXwaylandAndTakesTheCompositorWhenItAnswers) {
  using X = HeadlessSway::X;
  if (const std::string why = HeadlessSway::Unavailable(X::kXwayland); !why.empty())
    GTEST_SKIP() << why;
  HeadlessSway sway(X::kXwayland);
  ASSERT_FALSE(sway.xDisplay().empty()) << "sway started no XWayland";
  TempDir kelvoRuntime, noCompositor;
  sway.GiveToItsUser(kelvoRuntime.path());
  sway.GiveToItsUser(noCompositor.path());
  const std::string xwayland = "kvgamma: the X display " + sway.xDisplay() +
                               " is XWayland, which passes no gamma to the screen";
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"--backend", "x11"}, {"--once"}, {"--reset"}}) {
    std::vector<std::string> argv{kKvgamma};
    argv.insert(argv.end(), args.begin(), args.end());
    argv = sway.AsItsUser(argv);
    SCOPED_TRACE(::testing::PrintToString(argv));

    // The compositor's socket hidden: nothing to serve.
    const ProgramResult hidden =
        RunProgram(argv, EnvironmentWith({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
                                          {"KELVO_LIBPATH", nullptr},
                                          {"DISPLAY", sway.xDisplay().c_str()},
                                          {"XDG_RUNTIME_DIR", noCompositor.path().c_str()},
                                          {"WAYLAND_DISPLAY", nullptr},
                                          {"WAYLAND_SOCKET", nullptr}}));
    EXPECT_EQ(hidden.exitCode, 4);
    EXPECT_THAT(hidden.err, ::testing::StartsWith(xwayland + ": run kvgamma where"));
    EXPECT_EQ(hidden.out, "");

    // The socket there: the Wayland route, whose headless output has no gamma.
    const ProgramResult visible =
        RunProgram(argv, EnvironmentWith({{"KELVO_RUNTIME_DIR", kelvoRuntime.path().c_str()},
                                          {"KELVO_LIBPATH", nullptr},
                                          {"DISPLAY", sway.xDisplay().c_str()},
                                          {"XDG_RUNTIME_DIR", sway.runtimeDir().c_str()},
                                          {"WAYLAND_DISPLAY", sway.display().c_str()},
                                          {"WAYLAND_SOCKET", nullptr}}));
    EXPECT_THAT(visible.out, Not(HasSubstr("CRTC")));
    EXPECT_THAT(visible.out + visible.err, HasSubstr("the Wayland display " + sway.display()));
  }
}

}  // namespace
