// Prints what the panel's core finds in this process's surroundings:
//   panel_probe minutes        the local minute of the day
//   panel_probe profile-path   where the profile lies
//   panel_probe status         the status line once the default settings are applied
#include <cstdio>
#include <cstring>

#include "panel/filter_link.h"
#include "panel/profile_settings.h"
#include "panel/schedule.h"
#include "panel/status_line.h"

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "minutes") == 0) {
    std::printf("%d\n", static_cast<int>(kv::panel::MinutesNow()));
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "profile-path") == 0) {
    std::printf("%s\n", kv::panel::BuildProfilePath().c_str());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "status") == 0) {
    kv::panel::FilterLink link;
    const kv::panel::PanelSettings settings;
    link.ApplyConfig(settings);
    std::printf("%s\n", kv::panel::StatusText(link, settings).c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: panel_probe minutes | profile-path | status\n");
  return 2;
}
