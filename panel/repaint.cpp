#include "panel/repaint.h"

namespace kv::panel {

void Repainter::RepaintDesktop(RepaintMode mode) {
  using State = kv::desktop::DesktopConnection::State;
  if (desktop_ == nullptr || desktop_->state() != State::kConnected)
    desktop_ = std::make_unique<kv::desktop::DesktopConnection>();
  kv::desktop::RepaintDesktop(*desktop_, mode, ownWindow_);
}

}  // namespace kv::panel
