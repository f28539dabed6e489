// Prints what the panel's core finds in this process's surroundings:
//   panel_probe minutes        the local minute of the day
//   panel_probe profile-path   where the profile lies
//   panel_probe status         the status line once the default settings are applied
//   panel_probe sun YYYY-MM-DD the sun schedule's window that day at the place of the
//                              time zone: "sunset sunrise" as minutes, "polar day",
//                              "polar night" or "no place"
#include <cstdio>
#include <cstring>

#include "panel/filter_link.h"
#include "panel/profile_settings.h"
#include "panel/schedule.h"
#include "panel/status_line.h"

int main(int argc, char **argv) {
  if (argc == 2 && std::strcmp(argv[1], "minutes") == 0) {
    std::printf("%d\n", static_cast<int>(kv::panel::LocalTimeNow().second / 60));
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
  kv::panel::LocalDate date;
  if (argc == 3 && std::strcmp(argv[1], "sun") == 0 &&
      std::sscanf(argv[2], "%d-%d-%d", &date.year, &date.month, &date.day) == 3) {
    kv::panel::PanelSettings settings;
    settings.SchedSun = 1;
    const kv::panel::NightWindow window = kv::panel::ScheduleWindowOn(settings, date);
    using Kind = kv::panel::NightWindow::Kind;
    if (window.noPlace)
      std::printf("no place\n");
    else if (window.kind == Kind::kPolarDay)
      std::printf("polar day\n");
    else if (window.kind == Kind::kPolarNight)
      std::printf("polar night\n");
    else
      std::printf("%d %d\n", static_cast<int>(window.from), static_cast<int>(window.to));
    return 0;
  }
  std::fprintf(stderr, "usage: panel_probe minutes | profile-path | status | sun YYYY-MM-DD\n");
  return 2;
}
