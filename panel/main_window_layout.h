// The main window's layout: from the font height, the scroll-bar extent and the widths
// of the texts of both languages to the client size and the 36 control rectangles.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "panel/main_window_controls.h"

namespace kv::panel {

// Window-system rectangle: x and y of the top-left corner, y counted down from the top of
// the client.
struct ControlRect {
  int x, y, width, height;
  bool operator==(const ControlRect &) const = default;
};

struct LayoutMetrics {
  int fontHeight;       // of the On check box; 0 or less when it cannot be had
  int scrollBarExtent;  // the height of a horizontal scroll bar
  // The advance of a UTF-8 text in the font of the control at that slot; 0 when unknown.
  std::function<int(ControlSlot slot, const std::string &text)> textWidth;
  std::string filterModule;  // enters the measured status text
};

struct MainWindowLayout {
  int clientWidth, clientHeight;
  std::array<ControlRect, kControlCount> controls;  // by slot
};

MainWindowLayout ComputeMainWindowLayout(const LayoutMetrics &metrics);

}  // namespace kv::panel
