// The desktop repaint against a real X server: the test is an X client with windows of
// its own and watches which of them are told to redraw.
#include "desktop/desktop_repaint.h"

// Xlib's macros (None, Bool) clash with gtest's names: gtest comes first.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <memory>
#include <set>
#include <stdexcept>

#include "tests/support/scoped_env.h"
#include "tests/support/xvfb_server.h"

namespace {

using kv::desktop::DesktopConnection;
using kv::desktop::RepaintDesktop;
using kv::desktop::RepaintMode;
using kv::desktop::RepaintResult;
using kv::desktop::WindowId;
using kv::test::XvfbServer;

// The test's own client: a few windows, and the Expose events they receive.
class Client {
 public:
  explicit Client(const std::string &display) : display_(XOpenDisplay(display.c_str())) {
    if (display_ == nullptr) throw std::runtime_error("cannot connect to " + display);
    XSelectInput(display_, root(), ExposureMask);
  }
  ~Client() { XCloseDisplay(display_); }

  Window root() const { return DefaultRootWindow(display_); }

  Window Create(Window parent, int x, bool mapped, unsigned int inputClass = InputOutput) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask;
    const Window window = XCreateWindow(display_, parent, x, 10, 100, 80, 0, CopyFromParent,
                                        inputClass, CopyFromParent, CWEventMask, &attributes);
    if (mapped) XMapWindow(display_, window);
    return window;
  }
  void Destroy(Window window) { XDestroyWindow(display_, window); }

  // The windows that received Expose since the last call.
  std::set<Window> Exposed() {
    XSync(display_, False);
    std::set<Window> exposed;
    XEvent event;
    while (XCheckMaskEvent(display_, ExposureMask, &event)) exposed.insert(event.xexpose.window);
    return exposed;
  }

 private:
  Display *display_;
};

class DesktopRepaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<XvfbServer>();
    display_.Set(server_->display().c_str());
    client_ = std::make_unique<Client>(server_->display());
    // Top-level, side by side so that none hides another: shown with a shown, a hidden
    // and an input-only child; shown; hidden; input-only (nothing to see).
    shown_ = client_->Create(client_->root(), 0, true);
    shownChild_ = client_->Create(shown_, 20, true);
    client_->Create(shown_, 40, false);
    client_->Create(shown_, 60, true, InputOnly);
    other_ = client_->Create(client_->root(), 150, true);
    client_->Create(client_->root(), 300, false);
    inputOnly_ = client_->Create(client_->root(), 450, true, InputOnly);
    client_->Exposed();  // the exposures of mapping them
  }
  void TearDown() override {
    client_.reset();
    server_.reset();
  }

  ScopedEnv display_{"DISPLAY", nullptr};
  std::unique_ptr<XvfbServer> server_;
  std::unique_ptr<Client> client_;
  Window shown_ = 0, shownChild_ = 0, other_ = 0, inputOnly_ = 0;
};

TEST_F(DesktopRepaintTest, ListsOnlyVisibleTopLevelWindowsBottomToTop) {
  DesktopConnection desktop;
  ASSERT_EQ(desktop.state(), DesktopConnection::State::kConnected);
  EXPECT_EQ(desktop.DesktopWindow(), client_->root());
  EXPECT_EQ(desktop.VisibleTopLevelWindows(), (std::vector<WindowId>{shown_, other_}));
}

TEST_F(DesktopRepaintTest, FullRepaintExposesDesktopAndEveryShownWindowWithItsChildren) {
  DesktopConnection desktop;
  const RepaintResult result = RepaintDesktop(desktop, RepaintMode::kFull);
  EXPECT_TRUE(result.desktopInvalidated);  // an input-only child below does not spoil it
  EXPECT_EQ(result.windowsInvalidated, 2u);
  EXPECT_EQ(client_->Exposed(), (std::set<Window>{client_->root(), shown_, shownChild_, other_}));
}

TEST_F(DesktopRepaintTest, OthersRepaintSkipsTheOwnWindowAndTheDesktop) {
  DesktopConnection desktop;
  const RepaintResult result = RepaintDesktop(desktop, RepaintMode::kOthers, shown_);
  EXPECT_FALSE(result.desktopInvalidated);
  EXPECT_EQ(result.windowsInvalidated, 1u);
  EXPECT_EQ(client_->Exposed(), std::set<Window>{other_});
}

// A window manager reparents a client's window into a frame of its own: the frame is the
// top-level window that others mode leaves out.
TEST_F(DesktopRepaintTest, OthersRepaintSkipsTheFrameThatHoldsTheOwnWindow) {
  const Window frame = client_->Create(client_->root(), 600, true);
  const Window ownWindow = client_->Create(frame, 5, true);
  client_->Exposed();
  DesktopConnection desktop;
  EXPECT_EQ(desktop.TopLevelWindowOf(ownWindow), frame);
  EXPECT_EQ(desktop.TopLevelWindowOf(shown_), shown_);
  EXPECT_EQ(desktop.TopLevelWindowOf(client_->root()), 0u);
  const RepaintResult result = RepaintDesktop(desktop, RepaintMode::kOthers, ownWindow);
  EXPECT_EQ(result.windowsInvalidated, 2u);
  EXPECT_EQ(client_->Exposed(), (std::set<Window>{shown_, shownChild_, other_}));
}

TEST_F(DesktopRepaintTest, WindowsThatCannotBeInvalidatedFailWithoutEndingTheProgram) {
  DesktopConnection desktop;
  client_->Destroy(other_);
  client_->Exposed();
  EXPECT_FALSE(desktop.InvalidateWindow(other_));      // gone
  EXPECT_FALSE(desktop.InvalidateWindow(inputOnly_));  // nothing to draw
  EXPECT_TRUE(desktop.InvalidateWindow(shown_));       // and the connection still works
  EXPECT_EQ(client_->Exposed(), (std::set<Window>{shown_, shownChild_}));
}

TEST_F(DesktopRepaintTest, ServerGoneMidwayFailsTheRepaintWithoutEndingTheProgram) {
  DesktopConnection desktop;
  ASSERT_EQ(desktop.state(), DesktopConnection::State::kConnected);
  client_.reset();
  server_->Stop();
  const RepaintResult result = RepaintDesktop(desktop, RepaintMode::kFull);
  EXPECT_FALSE(result.desktopInvalidated);
  EXPECT_EQ(result.windowsInvalidated, 0u);
}

TEST(DesktopRepaintWithoutDisplay, FailsAtTheSession) {
  ScopedEnv noDisplay("DISPLAY", nullptr);
  DesktopConnection desktop;
  EXPECT_EQ(desktop.state(), DesktopConnection::State::kNoDisplay);
  EXPECT_EQ(desktop.lastError(), 0u);
  const RepaintResult result = RepaintDesktop(desktop, RepaintMode::kFull);
  EXPECT_FALSE(result.desktopInvalidated);
  EXPECT_EQ(result.windowsInvalidated, 0u);
}

}  // namespace
