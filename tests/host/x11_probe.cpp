/*
 * Looks at another program's window over an X connection of its own. FindWindow picks a viewable
 * child of the root window by exact title and keeps it in window_. Pixel and Invalidate act on
 * that window, so a successful FindWindow has to come first.
 */
#include "x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace kv::host::test {

std::unique_ptr<X11Probe> X11Probe::Open(const std::string &display) {
  Display *opened = XOpenDisplay(display.c_str());
  if (opened == nullptr) return nullptr;
  std::unique_ptr<X11Probe> probe(new X11Probe());
  probe->display_ = opened;
  return probe;
}

X11Probe::~X11Probe() { XCloseDisplay(display_); }

bool X11Probe::FindWindow(const std::string &name) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  window_ = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return false;
  for (unsigned i = 0; i < count && window_ == 0; ++i) {
    char *title = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display_, children[i], &title) == 0 || title == nullptr) continue;
    if (name == title && XGetWindowAttributes(display_, children[i], &attributes) != 0 &&
        attributes.map_state == IsViewable)
      window_ = children[i];
    XFree(title);
  }
  if (children != nullptr) XFree(children);
  return window_ != 0;
}

ULONG X11Probe::Pixel(POINTL at) {
  XImage *image = XGetImage(display_, window_, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFF;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  const auto channel = [&](unsigned long mask) {
    // Moves the field down to bit 0, then up to the top of 8 bits: under mask 0xF800 a full 31
    // becomes 0xF8, not 0xFF.
    return static_cast<ULONG>((pixel & mask) >> std::countr_zero(mask)) << (8 - std::popcount(mask));
  };
  const ULONG rgb = channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
  XDestroyImage(image);
  return rgb;
}

void X11Probe::Invalidate() {
  // Zero width and height reach to the window's far edges, and True asks for Expose events, which
  // make the owner repaint.
  XClearArea(display_, window_, 0, 0, 0, 0, True);
  XFlush(display_);
}

}  // namespace kv::host::test
