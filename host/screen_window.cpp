/*
 * Shows a memory bitmap in a fixed-size X11 window. Open makes the connection, the window and an
 * image of the same size, all held by Impl, whose destructor also cleans up when Open gives up
 * halfway. Run then blocks on X events; an expose calls the redraw callback first and then Show,
 * which converts the bitmap pixel by pixel into the image and sends that to the window.
 */
#include "host/screen_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "host/pixel_format.h"

namespace kv::host {

struct ScreenWindow::Impl {
  Display *display = nullptr;
  Window window = 0;
  GC gc = nullptr;
  XImage *image = nullptr;
  Atom deleteWindow = 0;
  ULONG width = 0, height = 0;

  // Parts may still be null, since Open can return early. The connection goes last because XFreeGC
  // needs it; closing it also destroys the window.
  ~Impl() {
    if (image != nullptr) XDestroyImage(image);  // frees its pixel buffer too
    if (gc != nullptr) XFreeGC(display, gc);
    if (display != nullptr) XCloseDisplay(display);
  }

  void Show(const Bitmap &screen) {
    const PixelFormat format = FormatOf(screen.info());
    for (ULONG y = 0; y < height && y < screen.height(); ++y)
      for (ULONG x = 0; x < width && x < screen.width(); ++x) {
        // The colour is split as 0xRRGGBB: 0x336699 gives red 0x33, green 0x66 and blue 0x99, each
        // placed by the visual's own mask. Image pixels beyond a smaller bitmap keep the zeros of
        // calloc.
        const ULONG rgb = RgbFromPixel(ReadPixel(screen.info(), x, y), format);
        XPutPixel(image, static_cast<int>(x), static_cast<int>(y),
                  PlaceChannel(rgb >> 16 & 0xFF, image->red_mask) |
                      PlaceChannel(rgb >> 8 & 0xFF, image->green_mask) | PlaceChannel(rgb & 0xFF, image->blue_mask));
      }
    XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
    XFlush(display);
  }
};

ScreenWindow::ScreenWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScreenWindow::~ScreenWindow() = default;

std::unique_ptr<ScreenWindow> ScreenWindow::Open(ULONG width, ULONG height, const std::string &title,
                                                 std::string &why) {
  const char *name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = "no display ($DISPLAY is not set)";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->display = XOpenDisplay(name);
  if (impl->display == nullptr) {
    why = std::string("cannot open display ") + name;
    return nullptr;
  }
  Display *display = impl->display;
  const int screen = DefaultScreen(display);
  Visual *visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  if (visual->c_class != TrueColor || depth < 15) {
    why = std::string("display ") + name + " has no true-colour visual";
    return nullptr;
  }
  impl->width = width;
  impl->height = height;
  impl->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                     BlackPixel(display, screen), BlackPixel(display, screen));
  XStoreName(display, impl->window, title.c_str());
  XSizeHints hints{};
  // Equal minimum and maximum ask the window manager for a fixed size, as the image is never
  // resized.
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = static_cast<int>(width);
  hints.min_height = hints.max_height = static_cast<int>(height);
  XSetWMNormalHints(display, impl->window, &hints);
  // With this protocol set, closing the window arrives as a ClientMessage that Run can end on.
  impl->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, impl->window, &impl->deleteWindow, 1);
  XSelectInput(display, impl->window, ExposureMask | StructureNotifyMask);
  impl->gc = XCreateGC(display, impl->window, 0, nullptr);
  // 640 x 480 takes 1,228,800 bytes. The buffer must come from the malloc family, because
  // XDestroyImage releases it with free.
  auto *pixels = static_cast<char *>(std::calloc(static_cast<std::size_t>(width) * height, 4));
  impl->image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, pixels, width,
                             height, 32, 0);
  XMapWindow(display, impl->window);
  return std::unique_ptr<ScreenWindow>(new ScreenWindow(std::move(impl)));
}

void ScreenWindow::Run(const std::function<void()> &redraw, const Bitmap &screen) {
  Display *display = impl_->display;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage &&
        static_cast<Atom>(event.xclient.data.l[0]) == impl_->deleteWindow)
      return;
    if (event.type == DestroyNotify) return;
    if (event.type != Expose) continue;
    // One redraw for a burst of exposes: drop those already queued.
    while (XCheckTypedWindowEvent(display, impl_->window, Expose, &event)) {
    }
    redraw();
    impl_->Show(screen);
  }
}

}  // namespace kv::host
