/*
 * Asks the window system to redraw windows, in a single pass or in two with a pause between.
 */
#include "panel/repaint.h"

#include <chrono>
#include <thread>

namespace kv::panel {

void RepaintFullThenOthers(DesktopRepainter &repainter) {
  constexpr auto kRepaintPause = std::chrono::milliseconds(250);
  repainter.RepaintDesktop(RepaintMode::kFull);
  std::this_thread::sleep_for(kRepaintPause);
  repainter.RepaintDesktop(RepaintMode::kOthers);
}

void Repainter::RepaintDesktop(RepaintMode mode) {
  using State = kv::desktop::DesktopConnection::State;
  // Also replaces a connection that was lost, so each call tries again after a failure.
  if (desktop_ == nullptr || desktop_->state() != State::kConnected)
    desktop_ = std::make_unique<kv::desktop::DesktopConnection>();
  kv::desktop::RepaintDesktop(*desktop_, mode, ownWindow_);
}

}  // namespace kv::panel
