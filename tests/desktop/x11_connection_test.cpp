// The X connection's rules against a real X server: X errors go to the newest trap of their
// own connection, a lost server fails the calls or ends the program as chosen, whatever the
// order in which connections and traps come and go.
#include "desktop/x11_connection.h"

// Xlib's macros (None, Bool) clash with gtest's names: gtest comes first.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <sys/socket.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "tests/support/xvfb_server.h"

namespace {

using kv::desktop::X11Connection;
using kv::desktop::X11ErrorTrap;
using kv::test::XvfbServer;
using WhenLost = X11Connection::WhenLost;

// Stands for Xlib's own handler, which would end the test: counts the errors it is handed.
std::map<Display *, int> gUntrapped;
int CountUntrapped(Display *display, XErrorEvent *) {
  ++gUntrapped[display];
  return 0;
}

// A request that fails with BadWindow; its serial.
unsigned long FailingRequest(Display *display) {
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XDestroyWindow(display, window);
  const unsigned long serial = NextRequest(display);
  XMapWindow(display, window);
  return serial;
}

unsigned long GoodRequest(Display *display) {
  const unsigned long serial = NextRequest(display);
  XClearArea(display, DefaultRootWindow(display), 0, 0, 1, 1, False);
  return serial;
}

// The connection as a server that went away leaves it: Xlib's next read finds it closed.
void Cut(const X11Connection &connection) {
  ::shutdown(ConnectionNumber(connection.display()), SHUT_RDWR);
}

class X11ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    server_ = std::make_unique<XvfbServer>();
  }
  const char *display() const { return server_->display().c_str(); }

  std::unique_ptr<XvfbServer> server_;
};

TEST_F(X11ConnectionTest, ErrorsGoToTheNewestTrapOfTheirConnectionElseToTheHandlerBefore) {
  gUntrapped.clear();
  const XErrorHandler before = XSetErrorHandler(&CountUntrapped);
  {
    X11Connection first(display(), WhenLost::kFailCalls), second(display(), WhenLost::kFailCalls);
    ASSERT_NE(first.display(), nullptr);
    ASSERT_NE(second.display(), nullptr);
    Display *const one = first.display();
    Display *const two = second.display();
    auto outer = std::make_unique<X11ErrorTrap>(first);
    auto inner = std::make_unique<X11ErrorTrap>(second);

    // Each trap tells its failed request from a good one and takes nothing of the other's.
    const unsigned long failedOne = FailingRequest(one), goodOne = GoodRequest(one);
    const unsigned long failedTwo = FailingRequest(two);
    EXPECT_TRUE(outer->Failed(failedOne));
    EXPECT_FALSE(outer->Failed(goodOne));
    EXPECT_TRUE(inner->Failed(failedTwo));
    EXPECT_EQ(outer->errors(), 1u);
    EXPECT_EQ(inner->errors(), 1u);

    // A trap on the same connection takes the errors while it lives.
    {
      X11ErrorTrap newest(first);
      EXPECT_TRUE(newest.Failed(FailingRequest(one)));
    }
    EXPECT_EQ(outer->errors(), 1u);

    // The outer trap ends first: its connection's errors go to the handler before again,
    // while the inner trap still takes those of its own.
    outer.reset();
    FailingRequest(one);
    XSync(one, False);
    EXPECT_TRUE(inner->Failed(FailingRequest(two)));
    EXPECT_EQ(gUntrapped[one], 1);
    EXPECT_EQ(gUntrapped[two], 0);

    // The trap's end waits for the errors of requests made under it, so only the request
    // after it reaches the handler before, which is back in place.
    FailingRequest(two);
    inner.reset();
    EXPECT_EQ(XSetErrorHandler(&CountUntrapped), &CountUntrapped);
    FailingRequest(two);
    XSync(two, False);
    EXPECT_EQ(gUntrapped[two], 1);
  }
  XSetErrorHandler(before);
}

// The panel opens a new connection before it drops the old one: the one left must still
// fail its calls when the server goes, not end the program.
TEST_F(X11ConnectionTest, ALostServerFailsTheCallsWhicheverConnectionEndsFirst) {
  auto old = std::make_unique<X11Connection>(display(), WhenLost::kFailCalls);
  X11Connection replacement(display(), WhenLost::kFailCalls);
  ASSERT_NE(replacement.display(), nullptr);
  old.reset();
  EXPECT_FALSE(replacement.lost());

  Cut(replacement);
  XSync(replacement.display(), False);
  EXPECT_TRUE(replacement.lost());
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  EXPECT_EQ(XQueryTree(replacement.display(), DefaultRootWindow(replacement.display()), &root,
                       &parent, &children, &count),
            0);
}

// kvscreen's rule stays Xlib's, also while a connection that fails its calls lives beside it.
TEST_F(X11ConnectionTest, ALostServerEndsTheProgramAsXlibDoesWhenAskedTo) {
  EXPECT_EXIT(
      {
        X11Connection failing(display(), WhenLost::kFailCalls);
        X11Connection ending(display(), WhenLost::kEndProgram);
        Cut(ending);
        XSync(ending.display(), False);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "X connection to .* broken");
}

}  // namespace
