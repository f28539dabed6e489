// The virtual screen in an X11 window: redrawn through the chain whenever the window is
// exposed or invalidated (XClearArea(..., True) from any process).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/driver/bitmap.h"

namespace kv::host {

class ScreenWindow {
 public:
  // Null when no display can be opened; `why` then says so.
  static std::unique_ptr<ScreenWindow> Open(ULONG width, ULONG height, const std::string &title,
                                            std::string &why);
  ~ScreenWindow();
  ScreenWindow(const ScreenWindow &) = delete;
  ScreenWindow &operator=(const ScreenWindow &) = delete;

  // Until the window is closed: on every expose, `redraw` draws the screen, which is then shown.
  void Run(const std::function<void()> &redraw, const Bitmap &screen);

 private:
  struct Impl;
  explicit ScreenWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::host
