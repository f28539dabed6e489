// Making the desktop redraw through the changed filter. The panel asks through the
// DesktopRepainter interface; Repainter does it on the window system, over one connection
// kept for the life of the panel.
#pragma once

#include <memory>

#include "desktop/desktop_repaint.h"

namespace kv::panel {

using kv::desktop::RepaintMode;
using kv::desktop::WindowId;

class DesktopRepainter {
 public:
  virtual ~DesktopRepainter() = default;
  // Full: the desktop and every visible top-level window; others: every visible top-level
  // window but the panel's own.
  virtual void RepaintDesktop(RepaintMode mode) = 0;
};

// Full at once, then, after a pause for the filter's new output to be drawn, every other
// window again: how a setting made without the window is shown.
void RepaintFullThenOthers(DesktopRepainter &repainter);

class Repainter : public DesktopRepainter {
 public:
  // ownWindow: a window of the panel's main window (0 in the modes without one); others
  // mode leaves out the top-level window that holds it.
  explicit Repainter(WindowId ownWindow = 0) : ownWindow_(ownWindow) {}
  void SetOwnWindow(WindowId ownWindow) { ownWindow_ = ownWindow; }

  // Without a window system nothing happens; the connection is tried again next time.
  void RepaintDesktop(RepaintMode mode) override;

 private:
  std::unique_ptr<kv::desktop::DesktopConnection> desktop_;
  WindowId ownWindow_;
};

}  // namespace kv::panel
