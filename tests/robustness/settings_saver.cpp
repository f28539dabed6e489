// Saves the control panel's settings through the panel's own SaveSettings, as its window
// does on every change, so that tests can kill a saving process at any point or let it meet
// a full disk:
//   settings_saver <profile> A|B        saves one of two settings once; exit 0, or 1 when
//                                       the save failed (the panel's message on stderr)
//   settings_saver <profile> alternate  saves A, B, A, ... until killed; "saving" first
#include <cstdio>
#include <string>

#include "panel/panel_settings.h"
#include "panel/profile_settings.h"

namespace {

kv::panel::PanelSettings Setting(char which) {
  kv::panel::PanelSettings s;
  s.Accepted = 1;
  s.ModeId = which == 'A' ? 4 : 7;
  s.Intensity = which == 'A' ? 80 : 35;
  s.SchedOn = which == 'A' ? 0 : 1;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: settings_saver <profile> A|B|alternate\n");
    return 2;
  }
  const std::string path = argv[1], mode = argv[2];
  if (mode == "alternate") {
    std::printf("saving\n");
    std::fflush(stdout);
    for (unsigned i = 0;; ++i) kv::panel::SaveSettings(path, Setting(i % 2 == 0 ? 'A' : 'B'));
  }
  if (mode != "A" && mode != "B") return 2;
  return kv::panel::SaveSettings(path, Setting(mode[0])) ? 0 : 1;
}
