/*
 * Claims a group of X selections as a whole: the server grab makes the check and the claim one
 * step, and the owners are read back before success is reported.
 */
#include "desktop/manager_selection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace kv::desktop {

SelectionOwnership TakeManagerSelections(const X11Connection &connection, const X11ErrorTrap &trap,
                                         const std::string &name) {
  Display *display = connection.display();
  if (display == nullptr || connection.lost()) return SelectionOwnership::kFailed;
  const unsigned long errorsBefore = trap.errors();
  // An unmapped window of this client names it as the owner.
  const Window owner = XCreateSimpleWindow(display, RootWindow(display, 0), -1, -1, 1, 1, 0, 0, 0);
  std::vector<Atom> selections;
  for (int screen = 0; screen < ScreenCount(display); ++screen)
    selections.push_back(
        XInternAtom(display, (name + "_S" + std::to_string(screen)).c_str(), False));
  XGrabServer(display);
  const bool free = std::all_of(selections.begin(), selections.end(), [&](Atom selection) {
    return XGetSelectionOwner(display, selection) == None;
  });
  if (free)
    for (const Atom selection : selections)
      XSetSelectionOwner(display, selection, owner, CurrentTime);
  XUngrabServer(display);
  // The sync brings in the errors of the requests so far, so that the count compared next is
  // complete.
  XSync(display, False);
  if (connection.lost() || trap.errors() != errorsBefore) return SelectionOwnership::kFailed;
  if (!free) {
    XDestroyWindow(display, owner);
    XSync(display, False);
    return SelectionOwnership::kOwnedByAnother;
  }
  // Setting an owner has no reply, so ownership is confirmed by asking. The window is kept on
  // success: destroying it would give up the selections.
  const bool owned = std::all_of(selections.begin(), selections.end(), [&](Atom selection) {
    return XGetSelectionOwner(display, selection) == owner;
  });
  return owned ? SelectionOwnership::kOwned : SelectionOwnership::kFailed;
}

}  // namespace kv::desktop
