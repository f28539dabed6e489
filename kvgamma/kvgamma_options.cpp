/*
 * Turns the argument vector into KvgammaOptions, or into a one-line error text. A single pass
 * fills the options, and the helpers check number and name values given as the next argument or
 * after '='. The first error ends the pass and leaves the options partly filled, so the caller
 * must test the returned text before using them.
 */
#include "kvgamma/kvgamma_options.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

#include "desktop/terminal_text.h"

namespace kv::kvgamma {
namespace {

std::string UsageError(const std::string &what) {
  return "kvgamma: " + what + " (" + kKvgammaUsage + ")";
}

// Plain decimal seconds, "2" or "0.5": no sign, exponent, hex or words such as "inf".
bool ParseSeconds(std::string_view text, double &seconds) {
  // "0.5" splits into "0" and "5"; without a dot the whole text is the first part. An empty part
  // passes the digits test, so ".5" and "2." need the explicit tests for emptiness.
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() || !digits(whole) || !digits(fraction) ||
      (dot != std::string_view::npos && fraction.empty()))
    return false;
  seconds = std::strtod(std::string(text).c_str(), nullptr);
  // A long enough run of digits overflows to infinity in strtod, which is refused here.
  return std::isfinite(seconds);
}

// "HDMI-1,DP-2": names without empty places between the commas.
bool ParseOutputNames(std::string_view text, std::vector<std::string> &names) {
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view name = text.substr(0, comma);
    // Catches an empty argument, a doubled comma and a trailing one: after "DP-2," the remaining
    // text is empty.
    if (name.empty()) return false;
    names.emplace_back(name);
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

std::string ShownOnTerminal(std::string_view text) {
  return kv::desktop::ShownOnTerminal(text, 64);
}

std::string ParseKvgammaOptions(int argc, const char *const *argv, KvgammaOptions &options) {
  options = {};
  bool fadeGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view value;
    if (arg == "--once" || arg == "--reset") {
      const auto mode =
          arg == "--once" ? KvgammaOptions::Mode::kOnce : KvgammaOptions::Mode::kReset;
      // Repeating the same mode is allowed; the clash is "--once" with "--reset", in either order.
      if (options.mode != KvgammaOptions::Mode::kResident && options.mode != mode)
        return UsageError("--once and --reset exclude each other");
      options.mode = mode;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.mode = KvgammaOptions::Mode::kHelp;
      // Help returns at once, so later arguments are not looked at and the fade rule at the end
      // does not apply.
      return {};
    }
    if (arg == "--output" || arg.starts_with("--output=")) {
      if (arg == "--output" && i + 1 >= argc) return UsageError("--output needs output names");
      value = arg == "--output" ? std::string_view(argv[++i]) : arg.substr(9);
      // Names are appended, so a second --output adds to the first instead of replacing it.
      if (!ParseOutputNames(value, options.outputs))
        return UsageError("--output takes names separated by commas, not '" +
                          ShownOnTerminal(value) + "'");
      continue;
    }
    if (arg == "--backend" || arg.starts_with("--backend=")) {
      if (arg == "--backend" && i + 1 >= argc)
        return UsageError("--backend needs x11, wayland, gnome or kde");
      value = arg == "--backend" ? std::string_view(argv[++i]) : arg.substr(10);
      if (value == "x11")
        options.backend = KvgammaOptions::Backend::kX11;
      else if (value == "wayland")
        options.backend = KvgammaOptions::Backend::kWayland;
      else if (value == "gnome")
        options.backend = KvgammaOptions::Backend::kGnome;
      else if (value == "kde")
        options.backend = KvgammaOptions::Backend::kKde;
      else
        return UsageError("--backend takes x11, wayland, gnome or kde, not '" +
                          ShownOnTerminal(value) + "'");
      continue;
    }
    if (arg == "--fade") {
      if (i + 1 >= argc) return UsageError("--fade needs a number of seconds");
      value = argv[++i];
    } else if (arg.starts_with("--fade=")) {
      value = arg.substr(7);
    } else {
      return UsageError("unknown argument '" + ShownOnTerminal(arg) + "'");
    }
    // Both spellings of --fade arrive here with value set; the other options have gone on to the
    // next argument by now.
    double seconds = 0;
    if (!ParseSeconds(value, seconds) || seconds > kMaxFadeSeconds)
      return UsageError("--fade takes 0 to 3600 seconds, not '" + ShownOnTerminal(value) + "'");
    // The range is already checked, so the product is at most 3600000. 0.25 gives 250 ms, while
    // 0.0004 rounds to 0, which is no fade.
    options.fade = std::chrono::milliseconds(std::llround(seconds * 1000));
    fadeGiven = true;
  }
  // Tested after the loop because the mode may come after --fade. The flag is needed since "--fade
  // 0" leaves the same value as the default.
  if (fadeGiven && options.mode != KvgammaOptions::Mode::kResident)
    return UsageError("--fade goes with the resident mode only");
  return {};
}

}  // namespace kv::kvgamma
