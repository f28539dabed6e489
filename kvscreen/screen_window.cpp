#include "kvscreen/screen_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <new>

#include "kvscreen/ximage_convert.h"
#include "desktop/x11_connection.h"

namespace kv::host {

using kv::desktop::X11Connection;

struct ScreenWindow::Impl {
  // A server that goes away ends kvscreen as Xlib does; so does an X error, except a
  // refused shared segment, which CreateSharedImage traps.
  explicit Impl(const char *name) : connection(name, X11Connection::WhenLost::kEndProgram) {}

  X11Connection connection;
  Display *display = connection.display();
  Window window = 0;
  GC gc = nullptr;
  XImage *image = nullptr;
  XShmSegmentInfo segment{};
  bool shared = false;  // the image's pixels lie in a segment the server reads directly
  Atom deleteWindow = 0;
  ULONG width = 0, height = 0;

  ~Impl() {
    if (image != nullptr) {
      if (shared) {
        XShmDetach(display, &segment);
        image->data = nullptr;  // not ours to free: the segment is detached below
      }
      XDestroyImage(image);  // frees a plain image's pixel buffer too
      if (shared) shmdt(segment.shmaddr);
    }
    if (gc != nullptr) XFreeGC(display, gc);
  }

  // An image in shared memory, when the server offers it and can reach our memory (a remote
  // display cannot).
  bool CreateSharedImage(Visual *visual, int depth) {
    if (!XShmQueryExtension(display)) return false;
    image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr,
                            &segment, width, height);
    if (image == nullptr) return false;
    segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height,
                           IPC_CREAT | 0600);
    void *address =
        segment.shmid < 0 ? reinterpret_cast<void *>(-1) : shmat(segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
      if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    segment.shmaddr = image->data = static_cast<char *>(address);
    segment.readOnly = False;

    // A refused attach arrives as an X error: catch it here instead of ending the program.
    // The requests before are answered first, so that no error of theirs counts.
    XSync(display, False);
    bool sent = false, refused = false;
    {
      kv::desktop::X11ErrorTrap trap(connection);
      sent = XShmAttach(display, &segment) != 0;
      XSync(display, False);
      refused = trap.errors() > 0;
    }
    // Both sides are attached now (or never will be): once removed, the segment goes away
    // with its last attachment, even when this process crashes.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (sent && !refused) {
      shared = true;
      return true;
    }
    image->data = nullptr;
    XDestroyImage(image);
    image = nullptr;
    shmdt(address);
    return false;
  }

  void CreatePlainImage(Visual *visual, int depth) {
    image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, width,
                         height, 32, 0);
    if (image != nullptr)
      image->data =
          static_cast<char *>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), height));
    if (image == nullptr || image->data == nullptr) throw std::bad_alloc();
  }

  void Show(const Bitmap &screen) {
    const ImageLayout layout{width,
                             height,
                             image->bits_per_pixel,
                             image->bytes_per_line,
                             image->byte_order == MSBFirst,
                             image->red_mask,
                             image->green_mask,
                             image->blue_mask};
    FillImage(screen, layout, reinterpret_cast<std::uint8_t *>(image->data));
    if (shared) {
      XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, height, False);
      // The server reads the segment while it handles the request: wait for that, so the
      // next redraw cannot change the pixels under it.
      XSync(display, False);
    } else {
      XPutImage(display, window, gc, image, 0, 0, 0, 0, width, height);
      XFlush(display);
    }
  }
};

ScreenWindow::ScreenWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ScreenWindow::~ScreenWindow() = default;

std::unique_ptr<ScreenWindow> ScreenWindow::Open(ULONG width, ULONG height,
                                                 const std::string &title, std::string &why) {
  const char *name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    why = "no display ($DISPLAY is not set)";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(name);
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
  hints.flags = PMinSize | PMaxSize;
  hints.min_width = hints.max_width = static_cast<int>(width);
  hints.min_height = hints.max_height = static_cast<int>(height);
  XSetWMNormalHints(display, impl->window, &hints);
  impl->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, impl->window, &impl->deleteWindow, 1);
  XSelectInput(display, impl->window, ExposureMask | StructureNotifyMask);
  impl->gc = XCreateGC(display, impl->window, 0, nullptr);
  if (!impl->CreateSharedImage(visual, depth)) impl->CreatePlainImage(visual, depth);
  // Depths of 15 and more come as 16, 24 or 32 bits per pixel on every server there is.
  if (!CanFillImage(impl->image->bits_per_pixel)) {
    why = std::string("display ") + name + " has no true-colour visual";
    return nullptr;
  }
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
