// Prints what the panel's core finds in this process's surroundings:
//   panel_probe minutes        the local minute of the day
//   panel_probe profile-path   where the profile lies
#include <cstdio>
#include <cstring>

#include "panel/profile_settings.h"
#include "panel/schedule.h"

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "minutes") == 0) {
    std::printf("%d\n", static_cast<int>(kv::panel::MinutesNow()));
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "profile-path") == 0) {
    std::printf("%s\n", kv::panel::BuildProfilePath().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: panel_probe minutes | profile-path\n");
  return 2;
}
