/*
 * Turns the command line into a KvscreenOptions, one argument at a time from left to right.
 * ParseKvscreenOptions sorts out flags, options with a value and unknown words, and hands sizes,
 * depths and on/off to small parsers that return "" or a message. The first message ends the
 * parsing, and options read before it stay written, so the struct is to be used only after an
 * empty result.
 */
#include "kvscreen/kvscreen_options.h"

#include <charconv>

namespace kv::host {

// The size and depth defaults named here repeat the initial value of KvscreenOptions::mode; change
// them together.
const char kKvscreenUsage[] =
    "usage: kvscreen [options]\n"
    "Draws a demo desktop through the display chain (the display driver GENGRADD and the\n"
    "filters of the chain line). With a display it shows it in a window and redraws it\n"
    "whenever the window is invalidated; without one it writes kvscreen.png and\n"
    "kvscreen-compare.png into the current directory.\n"
    "\n"
    "  --chain LINE      chain line, e.g. GENGRADD,KELVO023 (default: $KELVO_CHAIN, else\n"
    "                    GENGRADD,KELVO023)\n"
    "  --size WxH        screen size (default 1024x768)\n"
    "  --bpp N           8, 15 (16-bit 1-5-5-5), 16 (5-6-5), 24 or 32 (default 32)\n"
    "  --image FILE.png  show this picture in the photo window\n"
    "  --png FILE        draw once into a PNG file and end\n"
    "  --compare FILE    draw without the night mode filter and through the whole chain,\n"
    "                    side by side, into a PNG file and end; night mode is not switched\n"
    "                    (the right half is warm when night mode is on)\n"
    "  --night on|off    switch night mode on or off at start, with the filter's\n"
    "                    percentages (default: leave it as it is)\n"
    "  --simulate        software drawing: the driver answers blits RC_SIMULATE and they\n"
    "                    are drawn by the host\n"
    "  --help            this text\n"
    "\n"
    "The FILE of --png and --compare may also be a character device or a pipe (/dev/stdout,\n"
    "a FIFO), written in place; kvscreen.png and kvscreen-compare.png are written only as\n"
    "regular files. A symbolic link is never written through.\n";

namespace {

// The whole text must be one decimal number: from_chars skips no leading space or plus sign, and
// the stop == end test rejects "12a". Empty text and a number too large for ULONG come back as
// errors.
bool ParseNumber(const std::string &text, ULONG &value) {
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

std::string ParseSize(const std::string &text, DisplayMode &mode) {
  // Split at the first x, so "800x600x2" fails on "600x2", and a capital X is not accepted. The
  // mode is changed only once both numbers have passed.
  const auto x = text.find('x');
  ULONG width = 0, height = 0;
  if (x == std::string::npos || !ParseNumber(text.substr(0, x), width) ||
      !ParseNumber(text.substr(x + 1), height) || width == 0 || height == 0 || width > 8192 ||
      height > 8192)
    return "--size wants WIDTHxHEIGHT, each 1 to 8192, not \"" + text + "\"";
  mode.width = width;
  mode.height = height;
  return "";
}

std::string ParseDepth(const std::string &text, DisplayMode &mode) {
  ULONG bpp = 0;
  if (!ParseNumber(text, bpp) || (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32))
    return "--bpp wants 8, 15, 16, 24 or 32, not \"" + text + "\"";
  // 15 is stored as 16 bits with is555 set. Any other depth clears is555, so in "--bpp 15 --bpp
  // 16" the later one wins completely.
  mode.is555 = bpp == 15;
  mode.bpp = bpp == 15 ? 16 : bpp;
  return "";
}

std::string ParseNight(const std::string &text, std::optional<bool> &night) {
  if (text != "on" && text != "off") return "--night wants on or off, not \"" + text + "\"";
  night = text == "on";
  return "";
}

}  // namespace

std::string ParseKvscreenOptions(const std::vector<std::string> &args, KvscreenOptions &options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &option = args[i];
    if (option == "--help" || option == "-h") {
      // Parsing goes on after --help, so a mistake further along is still returned instead of the
      // help.
      options.help = true;
      continue;
    }
    if (option == "--simulate") {
      options.simulate = true;
      continue;
    }
    const bool takesValue = option == "--chain" || option == "--size" || option == "--bpp" ||
                            option == "--image" || option == "--png" || option == "--compare" ||
                            option == "--night";
    // Tested before the value is looked for, so an unknown option is named as such even when it
    // stands last.
    if (!takesValue) return "unknown option \"" + option + "\" (see --help)";
    // A value that starts like an option is the next option: this one was given none.
    if (i + 1 == args.size() || args[i + 1].starts_with("--")) return option + " needs a value";
    // The increment consumes the value, so the loop does not read it as an option. A value with a
    // single dash, such as "-h", gets this far and is taken as it is.
    const std::string &value = args[++i];
    // An empty file name or chain line would silently stand for the default.
    if (value.empty()) return option + " needs a value";
    // Stays empty for options stored as given; only the size, depth and night parsers can fill it.
    // The last else stands for --compare, so an option added to takesValue needs its own branch
    // here, or its value would land in comparePath.
    std::string why;
    if (option == "--chain")
      options.chainLine = value;
    else if (option == "--size")
      why = ParseSize(value, options.mode);
    else if (option == "--bpp")
      why = ParseDepth(value, options.mode);
    else if (option == "--image")
      options.imagePath = value;
    else if (option == "--png")
      options.pngPath = value;
    else if (option == "--night")
      why = ParseNight(value, options.night);
    else
      options.comparePath = value;
    if (!why.empty()) return why;
  }
  return "";
}

}  // namespace kv::host
