// kvscreen's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/driver/display_driver.h"

namespace kv::host {

struct KvscreenOptions {
  std::string chainLine;  // empty: KELVO_CHAIN, else the default line
  DisplayMode mode{1024, 768, 32, false};
  std::string imagePath;      // the user's picture for the photo window
  std::string pngPath;        // render once into this file
  std::string comparePath;    // night mode off and on side by side into this file
  bool simulate = false;      // the driver leaves blits to software drawing
  std::optional<bool> night;  // switch night mode on or off at start; unset: leave it
  bool help = false;
};

extern const char kKvscreenUsage[];

// Returns "" or what is wrong with the arguments (without the program name).
std::string ParseKvscreenOptions(const std::vector<std::string> &args, KvscreenOptions &options);

}  // namespace kv::host
