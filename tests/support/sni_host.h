// The tray's side of a StatusNotifierItem, as a test plays it over sd-bus: clicks the
// item, reads its tooltip, icon and menu (com.canonical.dbusmenu), clicks a menu entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sd_bus;

namespace kv::test {

struct MenuEntry {
  int id;             // the menu's own number: Qt picks it, so find an entry by its label
  std::string label;  // empty for a separator
  int toggleState;    // 1 checked, 0 unchecked, -1 not checkable
  bool visible;
};

// One picture of the item's icon, each pixel 0xAARRGGBB.
struct IconPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};

class SniHost {
 public:
  // The item at `service` (as it was registered with the watcher: Qt gives the unique name
  // of a connection of its own) on the bus at `address`. Throws when the bus cannot be
  // opened.
  SniHost(const std::string &address, std::string service);
  ~SniHost();
  SniHost(const SniHost &) = delete;
  SniHost &operator=(const SniHost &) = delete;

  // Activate(x, y): a left click on the icon. False on an error.
  bool Activate();
  // The ToolTip property's title, where Qt puts QSystemTrayIcon::toolTip().
  std::string ToolTip();
  // The largest picture of the IconPixmap property; empty when there is none.
  IconPicture Icon();
  // GetLayout(0, -1, []) at the Menu property's path, flattened depth first.
  std::vector<MenuEntry> Menu();
  // Event(id, "clicked", "", 0). False on an error.
  bool Click(int id);

 private:
  sd_bus *bus_ = nullptr;
  std::string service_;
  std::string menuPath_;
};

}  // namespace kv::test
