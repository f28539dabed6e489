/*
 * Plays the desktop panel's part towards a tray icon: it reads the item's tooltip, picture and
 * menu over D-Bus and sends it activations and clicks. One private connection, opened in the
 * constructor, carries all the calls, and each call waits for its reply. Menu also remembers the
 * menu's object path, which Click needs and fetches through Menu when it is still empty. Failures
 * come back as false or an empty result, except in the constructor, which throws.
 */
#include "tests/support/sni_host.h"

#include <arpa/inet.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kv::test {
namespace {

constexpr const char *kItemPath = "/StatusNotifierItem";
constexpr const char *kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char *kMenuInterface = "com.canonical.dbusmenu";

// One (ia{sv}av) of GetLayout and, depth first, its children; the root itself is left out.
int ReadLayout(sd_bus_message *m, std::vector<MenuEntry> &entries, bool root) {
  // The recursion shares one read position in the message, so each container entered must be left
  // again before the caller goes on. A negative result is an error.
  int rc = sd_bus_message_enter_container(m, 'r', "ia{sv}av");
  if (rc <= 0) return rc;
  // An entry that sends no toggle-state keeps -1, and one that sends no visible property counts as
  // visible.
  MenuEntry entry{0, "", -1, true};
  if ((rc = sd_bus_message_read(m, "i", &entry.id)) < 0) return rc;
  if ((rc = sd_bus_message_enter_container(m, 'a', "{sv}")) < 0) return rc;
  while ((rc = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char *key = nullptr;
    if ((rc = sd_bus_message_read(m, "s", &key)) < 0) return rc;
    // Each branch must consume the value, even an unknown one, because a container can only be
    // left once it has been read to its end.
    if (std::strcmp(key, "label") == 0) {
      const char *label = nullptr;
      if ((rc = sd_bus_message_read(m, "v", "s", &label)) < 0) return rc;
      entry.label = label;
    } else if (std::strcmp(key, "toggle-state") == 0) {
      if ((rc = sd_bus_message_read(m, "v", "i", &entry.toggleState)) < 0) return rc;
    } else if (std::strcmp(key, "visible") == 0) {
      // sd-bus stores a D-Bus boolean in an int, so a bool's address must not be passed here.
      int visible = 1;
      if ((rc = sd_bus_message_read(m, "v", "b", &visible)) < 0) return rc;
      entry.visible = visible != 0;
    } else if ((rc = sd_bus_message_skip(m, "v")) < 0) {
      return rc;
    }
    if ((rc = sd_bus_message_exit_container(m)) < 0) return rc;
  }
  // The loop ends with 0 at the end of the array and with a negative number on an error; only the
  // first may go on.
  if (rc < 0 || (rc = sd_bus_message_exit_container(m)) < 0) return rc;
  // Adding the entry before its children gives menu order: entry 1 with child 2, then entry 3,
  // come out as 1, 2, 3.
  if (!root) entries.push_back(entry);
  if ((rc = sd_bus_message_enter_container(m, 'a', "v")) < 0) return rc;
  // Each child is a variant wrapping the same structure as its parent.
  while ((rc = sd_bus_message_enter_container(m, 'v', "(ia{sv}av)")) > 0) {
    if ((rc = ReadLayout(m, entries, false)) < 0) return rc;
    if ((rc = sd_bus_message_exit_container(m)) < 0) return rc;
  }
  if (rc < 0 || (rc = sd_bus_message_exit_container(m)) < 0) return rc;
  return sd_bus_message_exit_container(m);
}

}  // namespace

SniHost::SniHost(const std::string &address, std::string service) : service_(std::move(service)) {
  // Being a bus client makes sd-bus send the Hello call that a message bus requires; this must be
  // set before the start.
  if (sd_bus_new(&bus_) < 0 || sd_bus_set_address(bus_, address.c_str()) < 0 ||
      sd_bus_set_bus_client(bus_, 1) < 0 || sd_bus_start(bus_) < 0) {
    // The destructor does not run after a throw here, so the connection is released by hand.
    sd_bus_unref(bus_);
    throw std::runtime_error("cannot open the session bus " + address);
  }
}

// Messages still queued are sent before the connection closes.
SniHost::~SniHost() { sd_bus_flush_close_unref(bus_); }

bool SniHost::Activate() {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // The two zeros are the screen coordinates of the click.
  const int rc = sd_bus_call_method(bus_, service_.c_str(), kItemPath, kItemInterface, "Activate",
                                    &error, nullptr, "ii", 0, 0);
  sd_bus_error_free(&error);
  return rc >= 0;
}

std::string SniHost::ToolTip() {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = nullptr;
  std::string title;
  // These pointers lead into the reply, so the text is copied into title before the reply is
  // released. The fields must be taken in order, which is why the pictures are skipped explicitly.
  const char *iconName = nullptr, *text = nullptr, *description = nullptr;
  if (sd_bus_get_property(bus_, service_.c_str(), kItemPath, kItemInterface, "ToolTip", &error,
                          &reply, "(sa(iiay)ss)") >= 0 &&
      sd_bus_message_enter_container(reply, 'r', "sa(iiay)ss") > 0 &&
      sd_bus_message_read(reply, "s", &iconName) >= 0 &&
      sd_bus_message_skip(reply, "a(iiay)") >= 0 &&
      sd_bus_message_read(reply, "ss", &text, &description) >= 0)
    title = text;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return title;
}

IconPicture SniHost::Icon() {
  IconPicture largest;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message *reply = nullptr;
  if (sd_bus_get_property(bus_, service_.c_str(), kItemPath, kItemInterface, "IconPixmap", &error,
                          &reply, "a(iiay)") >= 0 &&
      sd_bus_message_enter_container(reply, 'a', "(iiay)") > 0) {
    // A picture that cannot be read ends the loop, and the largest one found so far is still
    // returned.
    while (sd_bus_message_enter_container(reply, 'r', "iiay") > 0) {
      IconPicture picture;
      const void *bytes = nullptr;
      std::size_t size = 0;
      if (sd_bus_message_read(reply, "ii", &picture.width, &picture.height) < 0 ||
          sd_bus_message_read_array(reply, 'y', &bytes, &size) < 0 ||
          sd_bus_message_exit_container(reply) < 0)
        break;
      // ARGB32 in network byte order.
      for (std::size_t i = 0; i + 4 <= size; i += 4) {
        // Bytes FF 11 22 33 become 0xFF112233 whatever the byte order of the machine.
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const char *>(bytes) + i, 4);
        picture.argb.push_back(ntohl(pixel));
      }
      // Only the width is compared; of two equally wide pictures the first stays.
      if (picture.width > largest.width) largest = std::move(picture);
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return largest;
}

std::vector<MenuEntry> SniHost::Menu() {
  std::vector<MenuEntry> entries;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message *menu = nullptr, *reply = nullptr;
  const char *menuPath = nullptr;  // the Menu property is an object path ("o")
  // The revision precedes the layout in the reply and must be read to reach it. GetLayout is asked
  // for parent 0, the root, with depth -1 for all levels and an empty list of names for all
  // properties.
  std::uint32_t revision = 0;
  if (sd_bus_get_property(bus_, service_.c_str(), kItemPath, kItemInterface, "Menu", &error, &menu,
                          "o") >= 0 &&
      sd_bus_message_read(menu, "o", &menuPath) >= 0) {
    // menuPath belongs to the menu message, which therefore stays referenced until after the call;
    // the copy is for Click.
    menuPath_ = menuPath;
    // GetProperty is not asked: Qt 6.4 leaves it unanswered.
    if (sd_bus_call_method(bus_, service_.c_str(), menuPath, kMenuInterface, "GetLayout", &error,
                           &reply, "iias", 0, -1, 0) < 0 ||
        sd_bus_message_read(reply, "u", &revision) < 0 || ReadLayout(reply, entries, true) < 0)
      entries.clear();
  }
  sd_bus_message_unref(menu);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return entries;
}

bool SniHost::Click(int id) {
  if (menuPath_.empty()) Menu();
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // The "v" in the signature takes two arguments, the type "s" and an empty string; the last 0 is
  // the timestamp.
  const int rc = sd_bus_call_method(bus_, service_.c_str(), menuPath_.c_str(), kMenuInterface,
                                    "Event", &error, nullptr, "isvu", id, "clicked", "s", "", 0u);
  sd_bus_error_free(&error);
  return rc >= 0;
}

}  // namespace kv::test
